#pragma once
// The colour dialog ("Colors", tool button "Change Colors"): the colours of the background, the
// grid, the bounding cylinder, the tool path, the rawstock, the stop cylinder and the scan.
//
// It works on a copy of the view record taken when it is shown; a click on a colour asks the
// colour picker for a new red, green and blue (alpha never changes). "Default" puts the default
// colours into the copy. OK copies the copy's colours and other settings back (the view's
// run-time state stays as it is) and sets the OpenGL clear colour; Cancel drops the copy.

#include "appstate/VIEW.h"

#include <QColor>
#include <QDialog>
#include <QFrame>

#include <functional>

class QLabel;
class QPushButton;

// A colour field of the dialog that reports a click.
class TColorPanel : public QFrame {
    Q_OBJECT
public:
    explicit TColorPanel(QWidget* parent = nullptr);
    void SetColor(const QColor& c);
    QColor Color() const { return m_color; }
    // The shade image: 256 lines from black (bottom) to the colour (top).
    void SetShaded(bool shaded);
    // The colour of the shade image as the doubles of the view record (its lines are worked out
    // from them); the panel's colour becomes the top line.
    void SetShadeRgb(const double rgb[3]);
    QSize sizeHint() const override { return m_shaded ? QSize(64, 256) : QSize(64, 22); }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color = Qt::black;
    bool m_shaded = false;
    double m_rgb[3] = {0, 0, 0};
};

class TfrmColors : public QDialog {
    Q_OBJECT
public:
    // Lets the user pick a colour starting from color; false when cancelled.
    using ColorPicker = std::function<bool(QColor& color, QWidget* parent)>;

    explicit TfrmColors(QWidget* parent = nullptr);

    // Replaces the platform's colour picker (tests); an empty picker restores it. Returns the
    // previous one.
    static ColorPicker SetColorPicker(ColorPicker picker);

    // The edit copy := the current view record; ShowColors (run by the show event).
    void FormShow();
    // Paints the panels and the shade image from the edit copy.
    void ShowColors();
    // Picks one colour into rgb[0..2] (doubles 0 to 1); unchanged when the picker is cancelled.
    // Pure black is stored as the darkest grey (1/255 each).
    void ChooseColor(double rgb[3]);
    void butDefaultColorsClick();
    void butOKClick();
    void butCancelClick();
    void panBackgroundClick();
    void panGridClick();
    void panMinMaxClick();
    void panToolPathClick();
    void panRawstockPlaneClick();
    void panStopPlaneClick();
    void imgShadeClick();

    // The record the dialog edits.
    const VIEW& EditCopy() const { return m_edit; }

    // The colour a panel shows for the components of a field: each trunc(c x 255).
    static QColor PanelColor(const double rgb[3]);
    // The colour of line i (0 bottom to 255 top) of the shade image: each trunc(i x c).
    static QColor ShadeLineColor(const double rgb[3], int i);

    TColorPanel* panBackground = nullptr;
    TColorPanel* panGrid = nullptr;
    TColorPanel* panMinMax = nullptr;
    TColorPanel* panToolPath = nullptr;
    TColorPanel* panRawstockPlane = nullptr;
    TColorPanel* panStopPlane = nullptr;
    TColorPanel* imgShade = nullptr;
    QPushButton* butDefaultColors = nullptr;
    QPushButton* butOK = nullptr;
    QPushButton* butCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // A colour field of the edit copy (packed: read and written through byte copies).
    void EditField(size_t offset);

    VIEW m_edit{};
};
