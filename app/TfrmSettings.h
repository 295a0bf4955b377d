#pragma once
// The settings dialog (Options › Settings...): display units, the mouse scheme of the view and the
// direction of the wheel zoom, the undo copy, the automatic scaling of small imports and the
// number of parallel jobs of the tool-path calculation.
//
// The units list changes the display units at once; Cancel (also ESC or the close box) puts back
// the units the dialog was shown with. OK stores every control: the units, the view record's
// MouseScheme and WheelFactor, and the settings "Undo", "Scale", "Scale.Ask", "Scale.LessThan",
// "Scale.Factor" and "UseTask".

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

class TfrmSettings : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSettings(QWidget* parent = nullptr);

    // Keeps the display units and fills every control (run by the show event).
    void FormShow();
    // The units list: MetricUnits := item 0 selected, at once.
    void cbUnitsChange();
    // Enables "Ask every time", both labels and both edits exactly when "Scale import" is checked.
    void cbScaleClick();
    // Stores every control and closes with OK.
    void butOKClick();
    // Puts back the display units kept at showing and closes.
    void butCancelClick();
    void butHelpClick();
    // Cancel, ESC and the close box.
    void reject() override;

    QTabWidget* pcSettings = nullptr;
    QComboBox* cbUnits = nullptr;
    QCheckBox* cbUndo = nullptr;
    QRadioButton* rbShortcutA = nullptr;
    QRadioButton* rbShortcutB = nullptr;
    QRadioButton* rbWheelDown = nullptr;
    QRadioButton* rbWheelUp = nullptr;
    QCheckBox* cbScale = nullptr;
    QCheckBox* cbScaleAsk = nullptr;
    QLabel* lblLessThan = nullptr;
    QLineEdit* edLessThan = nullptr;
    QLabel* lblFactor = nullptr;
    QLineEdit* edFactor = nullptr;
    QLabel* lblProcessors = nullptr;
    QComboBox* cbTasks = nullptr;
    QPushButton* butOK = nullptr;
    QPushButton* butCancel = nullptr;
    QPushButton* butHelp = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_keptMetric = true;
    bool m_filling = false;
};
