#pragma once
// The add-support dialog: switches the upper and the lower support cylinder on or off and sets
// their lengths outside and inside the scan and their diameters, in display units.
//
// The main window shows it modally from "Add support..." and marks the project changed when it
// closes with OK. OK stores the switches and the sizes in the support block and has the main
// window place the supports on the current scan; an entry that is not a number keeps the dialog
// open with its message. Cancel changes nothing.

#include <QDialog>
#include <QWidget>

#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The picture of the supports that are on: the scan with a blue cylinder above it, below it,
// at both ends, or none. It follows the dialog's check boxes.
class TSupportPicture : public QWidget {
public:
    explicit TSupportPicture(QWidget* parent = nullptr);
    // 0 none, 1 upper, 2 lower, 3 both.
    void SetState(int state);
    int State() const { return m_state; }
    QSize sizeHint() const override { return QSize(90, 150); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_state = 0;
};

class TfrmAddSupport : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAddSupport(QWidget* parent = nullptr);

    // Fills the controls from the support block (run by the show event).
    void FormShow();
    // Checks the six entries, stores them and places the supports; closes with OK only when
    // every entry is a number.
    void butOKClick();

    // Reads an entry: a decimal number ("," or "." as separator, blanks around it allowed) that
    // is finite. False for anything else.
    static bool ReadNumberText(const std::string& text, double& value);

    QGroupBox* gbUpper = nullptr;
    QGroupBox* gbLower = nullptr;
    QCheckBox* cbUpper = nullptr;
    QCheckBox* cbLower = nullptr;
    QLabel* lblUpOutside = nullptr;
    QLabel* lblUpInside = nullptr;
    QLabel* lblUpDiameter = nullptr;
    QLabel* lblLoOutside = nullptr;
    QLabel* lblLoInside = nullptr;
    QLabel* lblLoDiameter = nullptr;
    QLineEdit* edUpOutside = nullptr;
    QLineEdit* edUpInside = nullptr;
    QLineEdit* edUpDiameter = nullptr;
    QLineEdit* edLoOutside = nullptr;
    QLineEdit* edLoInside = nullptr;
    QLineEdit* edLoDiameter = nullptr;
    QLabel* lblNote = nullptr;
    TSupportPicture* imgSupports = nullptr;
    QPushButton* butOK = nullptr;
    QPushButton* butCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdatePicture();
};
