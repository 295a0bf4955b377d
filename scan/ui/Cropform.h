#pragma once
// The tool window "Crop scan": two horizontal planes, placed with track bars or typed heights,
// cut the current scan; OK keeps what lies between them. While the window is open the view
// draws the two planes (CropPreview, CropMinZ, CropMaxZ) with the scan alone.
//
// The window is modeless and stays on top; however it closes it hands the main window back to
// idle, clears the modify drawing and redraws. A height that is not a number is refused with
// its message and the window stays open.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

// The view draws the two planes while this is on (and a modify window is open).
extern bool CropPreview;
// Heights of the lower and the upper plane, millimetres, placed coordinates.
extern double CropMinZ;
extern double CropMaxZ;

class TfrmCrop : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCrop(QWidget* parent = nullptr);

    void FormCreate();
    void FormShow();
    void tbMinZChange();
    void tbMaxZChange();
    // False when the entry was refused (its message shown).
    bool butUpdateMinZClick();
    bool butUpdateMaxZClick();
    void butOKClick();
    void butCancelClick();
    void FormClose();

    // The scan's lowest and highest placed Z when the window was shown.
    double ZMin() const { return m_zmin; }
    double ZMax() const { return m_zmax; }

    QLabel* lblText = nullptr;
    QLabel* lblMaxZ = nullptr;
    QLabel* lblMinZ = nullptr;
    QLineEdit* edMaxZ = nullptr;
    QLineEdit* edMinZ = nullptr;
    QPushButton* butUpdateMaxZ = nullptr;
    QPushButton* butUpdateMinZ = nullptr;
    QSlider* tbMaxZ = nullptr;
    QSlider* tbMinZ = nullptr;
    QPushButton* butOK = nullptr;
    QPushButton* butCancel = nullptr;

    void done(int result) override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool UpdatePlane(QLineEdit* edit, QSlider* bar, double& z, bool lower);
    double m_zmin = 0.0;
    double m_zmax = 0.0;
};
