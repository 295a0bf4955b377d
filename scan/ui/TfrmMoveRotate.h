#pragma once
// The tool window "Move, Rotate & Scale": six pages, each changing the current scan at once when
// its "Apply" is pressed: zero in Z (top or bottom to Z = 0), move, rotate about the world axes,
// scale by factors about the centre of the scan's box, set the size, and centre the scan on the
// Z axis. Every change takes the main window's undo copy first, then the supports follow the
// scan, the project is marked changed and the view redrawn.
//
// The window is modeless and stays on top; the main window shows it in its modify state (menu
// mode 2, the scan drawn alone). However it closes, it hands the window back to idle, clears the
// modify drawing and redraws. The last values live in the settings store. An entry that is not
// a number is refused with its message and nothing changes.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class CTriangleMesh;
class CVec3;

class TfrmMoveRotate : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMoveRotate(QWidget* parent = nullptr);

    void FormShow();
    void butMoveOriginClick();
    void butMoveRelativeClick();
    void MoveAxis(int axis);
    void butRotateClick();
    void RotateAxis(int axis);
    void butScaleClick();
    void cbScaleSameClick();
    void edScaleXChange();
    void edScaleYChange();
    void edScaleZChange();
    void butSizeClick();
    void cbSizeSameClick();
    void edSizeXChange();
    void edSizeYChange();
    void edSizeZChange();
    void butPrincipalClick();
    void butCloseClick();
    void FormClose();
    // Ctrl+A while this window is active, as its hint says: the main window's Zoom All, the view
    // fitted to the scan and redrawn.
    void ZoomAllClick();

    // The scan's size (placed box), or zero without a scan.
    static CVec3 ScanSize(const CTriangleMesh* scan);

    QTabWidget* pgcPages = nullptr;
    QRadioButton* rbTop = nullptr;
    QRadioButton* rbBottom = nullptr;
    QPushButton* butMoveOrigin = nullptr;
    QPushButton* butMoveOrigin2 = nullptr;
    QLabel* lblMoveX = nullptr;
    QLabel* lblMoveY = nullptr;
    QLabel* lblMoveZ = nullptr;
    QLineEdit* edX = nullptr;
    QLineEdit* edY = nullptr;
    QLineEdit* edZ = nullptr;
    QPushButton* butMoveX = nullptr;
    QPushButton* butMoveY = nullptr;
    QPushButton* butMoveZ = nullptr;
    QPushButton* butMoveRelative = nullptr;
    QLineEdit* edRotX = nullptr;
    QLineEdit* edRotY = nullptr;
    QLineEdit* edRotZ = nullptr;
    QPushButton* butRotX = nullptr;
    QPushButton* butRotY = nullptr;
    QPushButton* butRotZ = nullptr;
    QPushButton* butRotate = nullptr;
    QLineEdit* edScaleX = nullptr;
    QLineEdit* edScaleY = nullptr;
    QLineEdit* edScaleZ = nullptr;
    QCheckBox* cbScaleSame = nullptr;
    QPushButton* butScale = nullptr;
    QLabel* lblSizeX = nullptr;
    QLabel* lblSizeY = nullptr;
    QLabel* lblSizeZ = nullptr;
    QLineEdit* edSizeX = nullptr;
    QLineEdit* edSizeY = nullptr;
    QLineEdit* edSizeZ = nullptr;
    QCheckBox* cbSizeSame = nullptr;
    QPushButton* butSize = nullptr;
    QPushButton* butPrincipal = nullptr;
    QPushButton* butClose = nullptr;
    QLabel* lblHint = nullptr;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    // Takes Ctrl+A from every control of the window before a number field selects its text with it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The change sequence around op(scan, backup): undo copy (op runs backup once its edit is
    // certain), the edit, supports, project changed, redraw; nothing after an edit that op
    // reports refused (false).
    template <class Op> void Change(Op op);
    QLineEdit* MoveEdit(int axis) const;
    QLineEdit* RotEdit(int axis) const;
    QLineEdit* SizeEdit(int axis) const;
    void CopyScaleText(QLineEdit* from);
    void RescaleSizes(int axis);
};
