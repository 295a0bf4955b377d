#pragma once
// The view-settings dialog (View › Settings...): the grid and its line spacings, the world axis
// glyph and its length, the bounding cylinder, the rawstock and stop-diameter cylinders, fast and
// dynamic rendering, and the shade model; all of them fields of the view record.
//
// Lengths are shown and read in display units. OK checks every entry first: a spacing or an axis
// length that is not a number above 0 shows its message and keeps the dialog open with nothing
// stored. An entry left as it was shown keeps its stored value exactly (no round trip through the
// display units). Cancel changes nothing.

#include "appstate/VIEW.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

class TfrmViewSettings : public QDialog {
    Q_OBJECT
public:
    explicit TfrmViewSettings(QWidget* parent = nullptr);

    // Copies the view record and fills the controls (run by the show event).
    void FormShow();
    // "Dynamic rendering" is enabled exactly when "Fast rendering" is checked.
    void cbVertexModeClick();
    // Stores the controls and closes with OK; an invalid entry keeps the dialog open.
    void OKBtnClick();
    void butHelpClick();

    // How often the world axis glyph was built again by OK (a changed axis length).
    int GlyphRebuilds() const { return m_glyphRebuilds; }

    QTabWidget* pcViewSettings = nullptr;
    QCheckBox* cbShowGrid = nullptr;
    QLabel* lblMajor = nullptr;
    QLineEdit* edMajor = nullptr;
    QLabel* lblMinor = nullptr;
    QLineEdit* edMinor = nullptr;
    QCheckBox* cbShowAxis = nullptr;
    QLabel* lblAxisLength = nullptr;
    QLineEdit* edAxisLength = nullptr;
    QCheckBox* cbBoundingCylinder = nullptr;
    QLabel* lblGlVersion = nullptr;
    QLabel* lblGluVersion = nullptr;
    QRadioButton* rbFlat = nullptr;
    QRadioButton* rbGouraud = nullptr;
    QCheckBox* cbRawstock = nullptr;
    QCheckBox* cbStopDiameter = nullptr;
    QCheckBox* cbVertexMode = nullptr;
    QCheckBox* cbDynamic = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* butHelp = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    VIEW m_copy{};
    QString m_shownMajor, m_shownMinor, m_shownAxis;
    int m_glyphRebuilds = 0;
};
