#pragma once
// The tool dialog: tool type and dimensions, material left, feed rates, stop diameter, safety and
// start heights, the post-processor head and tail texts and the rawstock of the job's tool record
// (CncRecord), in display units. It imports and exports tool files, writes the default tool file
// and writes a text report of the rawstock's size.
//
// The record changes only as a whole: OK (and "Set as default" and Export, which accept the form
// first) read every entry into a copy and replace the record only when every entry is sound; an
// invalid entry shows its message and keeps the dialog open. Import reads the file into a copy
// as well. Cancel puts back the record as it was when the dialog was shown or last imported.

#include "lathe/Cnc.h"

#include <QDialog>

#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;
class TRawstockPicture;

// What the rawstock report says about the scan and the rawstock entries (millimetres).
struct RAWSTOCK_REPORT {
    std::string date;                  // the day, in the system's short date form
    std::string scanFileName;          // the file the scan came from
    bool box = false;                  // box (true) or cylinder rawstock
    double boxMin[3] = {0, 0, 0};      // the scan's placed bounding box
    double boxMax[3] = {0, 0, 0};
    double maxRadius = 0;              // largest radius of the scan's cylinder box
    double addDiameter = 0;            // cylinder: added to the diameter
    double addX = 0, addY = 0;         // box: added in X and Y
};

// The side view of the chosen tool, drawn from its type and dimensions, scaled to the widget:
// the cutting outline mirrored about the tool axis, tip down, with a piece of the shank.
class TToolPicture : public QWidget {
public:
    explicit TToolPicture(QWidget* parent = nullptr);
    void SetTool(char type, const PARM& rec);
    char Type() const { return m_type; }
    // The outline's right half as (radius, height) points from the tip up (empty for the saw and
    // the core drill, which are drawn as rectangles).
    static std::vector<std::pair<double, double>> Outline(char type, const PARM& rec);
    QSize sizeHint() const override { return QSize(140, 160); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char m_type = 'R';
    double m_R = 5, m_second = 3, m_corner = 1, m_length = 20, m_width = 5, m_depth = 5;
};

class TfrmTool : public QDialog {
    Q_OBJECT
public:
    // FormCreate: the tool folder from the setting "CncParmDir".
    explicit TfrmTool(QWidget* parent = nullptr);
    // FormDestroy: the tool folder back to "CncParmDir".
    ~TfrmTool() override;

    // Backup := the record; every control from the record (run by the show event and after an import).
    void FormShow();
    // Labels, edits and values of the chosen tool type.
    void ToolSelectorChange();
    // Reads the chosen type and its dimensions into rec (the other shape values from CncRecord)
    // and checks them. False with the message shown when an entry is refused.
    bool FormToTool(Cnc& rec);
    // Reads and checks the whole form into a copy of the record; only when everything is sound
    // the copy replaces CncRecord (true). Otherwise the message is shown and nothing changes.
    bool AcceptForm();
    void butOKClick();
    void butCancelClick();
    void butDefaultClick();
    void butHelpClick();
    void butImportClick();
    void butExportClick();
    void RawstockChanged();
    void rbRawstockCylinderClick();
    void rbRawstockBoxClick();
    void butRawSizeClick();

    // "Tool parameters: " + the file name part of the record's fileName.
    static std::string ToolCaption(const Cnc& rec);
    // The text of the rawstock report file.
    static std::string RawstockReportText(const RAWSTOCK_REPORT& r);
    // The day in the system's short date form.
    static std::string TodayText();

    std::string toolFolder;   // where the tool file dialogs open
    std::string lastToolFile; // the tool file last imported or exported
    Cnc backup;               // the record as it was shown

    QTabWidget* pages = nullptr;
    QWidget* tabTool = nullptr;
    QComboBox* ToolSelector = nullptr;
    TToolPicture* imgTool = nullptr;
    QLabel* lblShape[4] = {};
    QLineEdit* edShape[4] = {};
    QLabel* lblMaterialLeft = nullptr;
    QLineEdit* edMaterialLeft = nullptr;
    QLabel* lblFeedTangential = nullptr;
    QLabel* lblFeedRadial = nullptr;
    QLabel* lblFeedPlunge = nullptr;
    QLineEdit* edFeedTangential = nullptr;
    QLineEdit* edFeedRadial = nullptr;
    QLineEdit* edFeedPlunge = nullptr;
    QLabel* lblStopDiameter = nullptr;
    QLabel* lblSafetyHeight = nullptr;
    QLabel* lblStartHeight = nullptr;
    QLineEdit* edStopDiameter = nullptr;
    QLineEdit* edSafetyHeight = nullptr;
    QLineEdit* edStartHeight = nullptr;
    QPlainTextEdit* memoHead = nullptr;
    QPlainTextEdit* memoTail = nullptr;
    QRadioButton* rbRawstockCylinder = nullptr;
    QRadioButton* rbRawstockBox = nullptr;
    TRawstockPicture* imgRawstock = nullptr; // the cylinder or the box picture
    QLabel* lblRawstockExplanation = nullptr;
    QLabel* lblAddDiameter = nullptr;
    QLabel* lblAddX = nullptr;
    QLabel* lblAddY = nullptr;
    QLineEdit* edAddDiameter = nullptr;
    QLineEdit* edAddX = nullptr;
    QLineEdit* edAddY = nullptr;
    QLabel* lblRawSize[3] = {};
    QWidget* pnlCentre = nullptr;
    QLabel* lblCentreX = nullptr;
    QLabel* lblCentreY = nullptr;
    QPushButton* butRawSize = nullptr;
    // Controls of the tabs that are never shown; filled from the record and read back.
    QWidget* tabHidden = nullptr;
    QCheckBox* cbGougeCheck = nullptr;
    QLineEdit* edGougeDiameter = nullptr;
    QLineEdit* edGougeHeight = nullptr;
    QLineEdit* edGougeWidth = nullptr;
    QLineEdit* edGougeLength = nullptr;
    QRadioButton* rbToolLathe = nullptr;
    QRadioButton* rbTool5Axis = nullptr;
    QRadioButton* rbSawLathe = nullptr;
    QRadioButton* rbSaw5Axis = nullptr;
    QLineEdit* edPivotToTool = nullptr;
    QLineEdit* edToolLength = nullptr;
    QLineEdit* edPivotToSaw = nullptr;
    QCheckBox* cbDataReduction = nullptr;
    QCheckBox* cbFinishing = nullptr;
    QPushButton* butOK = nullptr;
    QPushButton* butCancel = nullptr;
    QPushButton* butHelp = nullptr;
    QPushButton* butDefault = nullptr;
    QPushButton* butImport = nullptr;
    QPushButton* butExport = nullptr;

public slots:
    void reject() override; // Cancel, ESC and the close box restore the backup

protected:
    void showEvent(QShowEvent* event) override;

private:
    char SelectedType() const;
    void RefreshCaption();
    bool m_firstShow = false;
};
