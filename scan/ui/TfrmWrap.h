#pragma once
// The wrap dialog: imports a relief (relief scan, STL, OBJ or PLY) as the new current scan and
// bends it around the turning axis Z. The relief's X becomes the circumference, its height is
// added to the radius of the wrap cylinder and its Y runs along the axis.
//
// The main window shows it modally from File › "Wrap Relief on a cylinder..." after offering to
// save a changed project. "Import..." replaces the current scan at once (the undo copy is
// dropped); "Wrap" bends it with the diameter entered, working on the placed coordinates, and
// leaves the result with the identity placement; "Close" keeps a wrapped scan and discards a
// scan imported here but never wrapped. A diameter that is not a number greater than 0, or one
// that would bend the scan beyond the coordinate limit of the readers, keeps the dialog open
// with its message and the scan unchanged.

#include <QDialog>
#include <QWidget>

#include <string>

class CTriangleMesh;
class QLabel;
class QLineEdit;
class QPushButton;

// One of the two pictures of the dialog: the flat relief (kind 0) or the relief bent into a ring
// around the axis (kind 1).
class TWrapPicture : public QWidget {
public:
    TWrapPicture(int kind, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(120, 90); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_kind = 0;
};

class TfrmWrap : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWrap(QWidget* parent = nullptr);

    // Wrap button, diameter entry and its label disabled; the two length labels hidden.
    void FormShow();
    // Asks for the relief file and reads it as the new current scan.
    void butImportClick();
    // Bends the current scan with the diameter entered.
    void butWrapClick();
    // Discards a scan imported here and not wrapped, then closes.
    void butCloseClick();
    void butHelpClick();

    enum class WrapResult {
        Wrapped,
        BadRadius,    // r0 is no finite number above 0, or a point would not come out finite
        BeyondLimit,  // a point would lie beyond the coordinate limit of the readers (shown)
    };
    // Bends the mesh around Z with wrap radius r0 (> 0): the placed point (x, y, z) goes to
    // (r cos a, r sin a, y) with r = z - zmin + r0 and a = (x - xmin) / r0, xmin and zmin the
    // smallest placed x and z. The result is stored as object coordinates with the identity
    // placement, then the derived data are rebuilt. The mesh is unchanged unless Wrapped.
    static WrapResult WrapAroundCylinder(CTriangleMesh& mesh, double r0);

    // Set by "Wrap"; "Close" keeps the scan only when it is set. Cleared when the dialog is
    // shown and by every import.
    bool ScanWrapped = false;

    QLabel* lblExplain = nullptr;
    QLabel* lblXlength = nullptr;
    QLabel* lblMinR = nullptr;
    QLabel* lblD = nullptr;
    QLineEdit* edD = nullptr;
    QPushButton* butImport = nullptr;
    QPushButton* butWrap = nullptr;
    QPushButton* butClose = nullptr;
    QPushButton* butHelp = nullptr;
    TWrapPicture* imgRelief = nullptr;
    TWrapPicture* imgCylinder = nullptr;

public slots:
    // Closing the window or ESC works as "Close".
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The scan the last import made, while it is the current scan.
    CTriangleMesh* m_imported = nullptr;
};
