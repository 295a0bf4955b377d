#pragma once
// The post-processor set-up: the comment line, the file extension of NC programs, the milling
// duration factor and the lathe axes of the machine definition (letters, sign flips, V
// reversal). The controls are filled from PostOptions and MachineDef every time the dialog is
// shown and written back only on OK. OK with a calculated tool path writes the NC program again
// at once, through the main window's services (file choice, then the writer with its report).
//
// The pages "Options" and "5 Axis " only carry their stored values through the dialog: they are
// taken out of the page control whenever it is shown.

#include <QDialog>

#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

class TfrmPost : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPost(QWidget* parent = nullptr);

    // Fills the controls from the records and takes the hidden pages out.
    void FormShow();
    // "Ask for a comment": the delimiter edits and their labels follow the check box.
    void cbRemarkClick();
    // "Use file extension": the extension edit and its label follow the check box.
    void chkPpExtClick();
    // The preview: prefix + "This is a comment" + suffix.
    void UpdateCommentPreview();
    // Writes the controls into PostOptions and MachineDef.
    void FormToOptions();
    // Stores, writes the NC program again when a calculated path exists, closes with OK.
    void butOKClick();
    void butHelpClick();

    // Controls (named like the form's own).
    QTabWidget* PageControl = nullptr;
    QWidget* tsComment = nullptr;
    QWidget* tsExtension = nullptr;
    QWidget* tsDuration = nullptr;
    QWidget* tsLatheAxis = nullptr;
    QWidget* tsOptions = nullptr;
    QWidget* ts5Axis = nullptr;

    QCheckBox* cbRemark = nullptr;
    QLabel* lblBefore = nullptr;
    QLabel* lblAfter = nullptr;
    QLineEdit* edRemarkBefore = nullptr;
    QLineEdit* edRemarkAfter = nullptr;
    QLabel* lblPreview = nullptr;

    QCheckBox* chkPpExt = nullptr;
    QLabel* lblPpExt = nullptr;
    QLineEdit* edPpExt = nullptr;

    QLineEdit* edDurationFactor = nullptr;

    QComboBox* cbRAxis = nullptr;
    QComboBox* cbVAxis = nullptr;
    QComboBox* cbZAxis = nullptr;
    QCheckBox* chkReverseV = nullptr;

    QCheckBox* chkCompact = nullptr;
    QCheckBox* chkBlockNumbers = nullptr;
    QCheckBox* chkIncremental = nullptr;
    QRadioButton* rbRadius = nullptr;
    QRadioButton* rbDiameter = nullptr;
    QLineEdit* edChordError = nullptr;
    QPushButton* but5AxisSetup = nullptr;
    QPushButton* butImport5Axis = nullptr;
    QPushButton* butExport5Axis = nullptr;

    QPushButton* butOK = nullptr;
    QPushButton* butCancel = nullptr;
    QPushButton* butHelp = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Takes "Options" and "5 Axis " out of the page control.
    void HidePages();
};

// The extension as stored from the edit's text: a leading "." is dropped (with the blanks and
// control characters after it), and so is everything a file name's extension cannot hold (path
// separators, control characters); at most 9 bytes.
std::string CleanExtensionText(const std::string& text);
// The milling duration factor from its text: the number truncated to a whole number, 1 when it
// is not above 0 or not a number.
double DurationFactorFromText(const std::string& text);
