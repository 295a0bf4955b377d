#pragma once
// The dialog "Smooth": the strength of the smoothing in percent (1 "Less" to 100 "More") on a
// track bar and in an edit; OK smooths the current scan once with the factor
// f = (100 - strength) / 100, the weight of a vertex's old position, and stores it. A smoothing
// whose result would lie beyond the coordinate limit of the readers is refused with its message;
// the scan stays as it was and the dialog stays open.
//
// The main window shows it modally after taking the undo copy; on OK it marks the project
// changed, otherwise it drops the copy again.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

class TfrmSmooth : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSmooth(QWidget* parent = nullptr);

    void FormShow();
    void tbSmoothChange();
    void edSmoothChange();
    void butOKClick();

    // The factor the dialog holds now.
    double Factor() const { return m_factor; }

    QLabel* lblText = nullptr;
    QLabel* lblSmooth = nullptr;
    QLineEdit* edSmooth = nullptr;
    QSlider* tbSmooth = nullptr;
    QLabel* lblLess = nullptr;
    QLabel* lblMore = nullptr;
    QPushButton* butOK = nullptr;
    QPushButton* butCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    double m_factor = 0.5;
    bool m_inEditChange = false;
};
