#pragma once
// The machining strategy dialog: pattern, V and Z ranges, direction and start corner, steps,
// depth layers and the spiral's options of the global strategy, lengths in display units and
// angles in degrees.
//
// OK stores the form in the global strategy; "Set as default", Import and Export work on the
// dialog's own copy, so Cancel leaves the global strategy as it was. Entries that a strategy file
// could not hold (a step along or across the path of 0 or less, a layer depth of 0 or less while
// layers are on, an entry that is not a number) are refused with a message; the dialog stays open
// and nothing is stored.

#include "lathe/LatheMillingStrategy.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class TDirectionPicture;
class TStartCornerPicture;
class TStepPicture;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

class TfrmMillingStrategy : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMillingStrategy(QWidget* parent = nullptr);
    // FormDestroy: strategyFolder back to the setting "MSDir".
    ~TfrmMillingStrategy() override;

    // Working copy := global strategy; the form from it; the caption.
    void FormShow();
    // Shows a record: page "Step 1", the scan's ranges, every control.
    void StrategyToForm(const T_STRATEGY& rec);
    // Reads the form into a copy of rec and replaces rec only when every entry is sound (true);
    // otherwise the message is shown and rec stays as it was.
    bool FormToStrategy(T_STRATEGY& rec);
    void EnableStartCorners();
    void butOKClick();
    void butDefaultClick();
    void butImportClick();
    void butExportClick();
    void HelpBtnClick();
    // Shows the tabs and texts of the chosen pattern.
    void PatternClick();

    T_STRATEGY work{}; // the dialog's working copy
    // The scan's ranges, captured when a record is shown (radians, millimetres).
    double scanVMin = 0, scanVMax = 0, scanZMin = 0, scanZMax = 0;
    bool closedScan = false;

    QTabWidget* pages = nullptr;
    QWidget* tabStep1 = nullptr;
    QWidget* tabStep2 = nullptr;
    QWidget* tabStep2Spiral = nullptr;
    QWidget* tabStep3 = nullptr;
    QWidget* tabStep4 = nullptr;
    QWidget* tabStep4Spiral = nullptr;
    // Step 1
    QRadioButton* rbAlongV = nullptr;
    QRadioButton* rbAlongZ = nullptr;
    QRadioButton* rbHelix = nullptr;
    QButtonGroup* grpPattern = nullptr;
    TDirectionPicture* imgDirection = nullptr; // passes along V, else along Z
    // Step 2, V and Z patterns
    QCheckBox* cbAllV = nullptr;
    QLabel* lblVStart = nullptr;
    QLabel* lblVEnd = nullptr;
    QLineEdit* edVStart = nullptr;
    QLineEdit* edVEnd = nullptr;
    QCheckBox* cbAllZ = nullptr;
    QLabel* lblZStart = nullptr;
    QLabel* lblZEnd = nullptr;
    QLineEdit* edZStart = nullptr;
    QLineEdit* edZEnd = nullptr;
    QRadioButton* rbZigZagDir = nullptr;
    QRadioButton* rbPosDir = nullptr;
    QRadioButton* rbNegDir = nullptr;
    TStartCornerPicture* imgStartCorner = nullptr; // the machined area; rbCorner sit on its corners
    QRadioButton* rbCorner[4] = {};
    QButtonGroup* grpCorner = nullptr;
    // Step 2, spiral
    QCheckBox* cbHelixAllZ = nullptr;
    QLabel* lblHelixZStart = nullptr;
    QLabel* lblHelixZEnd = nullptr;
    QLineEdit* edHelixZStart = nullptr;
    QLineEdit* edHelixZEnd = nullptr;
    QRadioButton* rbCW = nullptr;
    QRadioButton* rbCCW = nullptr;
    QCheckBox* cbHelixMaxRot = nullptr;
    QLineEdit* edMaxRot = nullptr;
    QRadioButton* rbLowZ = nullptr;
    QRadioButton* rbHighZ = nullptr;
    // Step 3
    QLabel* lblStepAlong = nullptr;
    QLabel* lblStepAcross = nullptr;
    QLineEdit* edStepAlong = nullptr;
    QLineEdit* edStepAcross = nullptr;
    QLabel* lblZNote = nullptr;
    TStepPicture* imgStep = nullptr; // labelled "dv", or "Pitch" for the spiral
    // Step 4, V and Z patterns
    QCheckBox* chkLayer = nullptr;
    QCheckBox* chkFirstSection = nullptr;
    QLabel* lblLayerDepth = nullptr;
    QLineEdit* edLayerDepth = nullptr;
    QPlainTextEdit* memoLayerText = nullptr;
    // Step 4, spiral
    QCheckBox* chkSpiralLayer = nullptr;
    QLabel* lblSpiralDepth = nullptr;
    QLineEdit* edSpiralDepth = nullptr;

    QPushButton* butOK = nullptr;
    QPushButton* butCancel = nullptr;
    QPushButton* HelpBtn = nullptr;
    QPushButton* butDefault = nullptr;
    QPushButton* butImport = nullptr;
    QPushButton* butExport = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void cbAllVClick();
    void cbAllZClick();
    void cbHelixAllZClick();
    void chkLayerClick();
    void chkSpiralLayerClick();
    void cbHelixMaxRotClick();
    void CaptureScanRanges();
    void RefreshCaption();
};
