#pragma once
// "CYL Import options": the options the cylinder-scan readers obey (ImportOptions of
// scan/Scanfile.h), shown modally before a CYL or ZYL scan is read. The boxes and the backlash
// angle are filled from the settings when the dialog is shown; OK puts them into ImportOptions
// and back into the settings for the next import, Cancel changes neither (the main window then
// does not read the file). "Help" opens the page of the dialog.
//
// The "Unroll CYL scan" box is not shown: UnRoll follows the setting "Import.UnRoll" as stored.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TfrmCYLImportOptions : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCYLImportOptions(QWidget* parent = nullptr);

    // Fills the controls from the settings (run by the show event).
    void FormShow();
    // Stores the controls in ImportOptions and in the settings, then closes with OK.
    void butOKClick();
    // The help page "CYL_Import_Options.htm" in the folder "Html Files" beside the program.
    void butHelpClick();

    QCheckBox* cbDelSec = nullptr;
    QCheckBox* cbKappa = nullptr;
    QCheckBox* cbBacklash = nullptr;
    QLabel* lblBacklash = nullptr;
    QLineEdit* edBacklash = nullptr;
    QCheckBox* cbUnRoll = nullptr;
    QPushButton* butOK = nullptr;
    QPushButton* butCancel = nullptr;
    QPushButton* butHelp = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};
