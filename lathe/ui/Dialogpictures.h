#pragma once
// The pictures of the tool and strategy dialogs, drawn by this unit (no picture files) with
// QPainter at the widget's size and device pixel ratio, so they stay sharp at any scale:
// - the rawstock: a sketch of a part's section in XY (always the same outline, not the scan's)
//   inside its cylinder or its box, with the centre of rotation;
// - the direction of the passes: the workpiece with passes around it (along V) or along it
//   (along Z);
// - the steps: passes with their points, the step along the path (du) and across it (dv), or the
//   turns of the spiral and their pitch;
// - the start point: the machined area, Z across and V up, with the passes of the chosen pattern
//   and direction; the four start-point radio buttons sit on its corners.

#include <QString>
#include <QWidget>

class QRadioButton;

class TRawstockPicture : public QWidget {
public:
    explicit TRawstockPicture(QWidget* parent = nullptr);
    // Box (true) or cylinder (false) rawstock.
    void SetBox(bool box);
    bool Box() const { return m_box; }
    QSize sizeHint() const override { return QSize(230, 170); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_box = false;
};

class TDirectionPicture : public QWidget {
public:
    explicit TDirectionPicture(QWidget* parent = nullptr);
    // Passes around the workpiece (true) or along its axis (false).
    void SetAlongV(bool alongV);
    bool AlongV() const { return m_alongV; }
    QSize sizeHint() const override { return QSize(240, 150); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_alongV = true;
};

class TStepPicture : public QWidget {
public:
    explicit TStepPicture(QWidget* parent = nullptr);
    // The turns of a spiral and their pitch (true) or parallel passes and the step across them.
    void SetSpiral(bool spiral);
    bool Spiral() const { return m_spiral; }
    // The name of the step across the passes as the picture shows it: "dv" or "Pitch".
    QString Label() const { return m_spiral ? QStringLiteral("Pitch") : QStringLiteral("dv"); }
    QSize sizeHint() const override { return QSize(200, 130); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_spiral = false;
};

class TStartCornerPicture : public QWidget {
public:
    // Corner i: 0 min Z and min V (lower left), 1 max Z and min V (lower right), 2 max Z and
    // max V (upper right), 3 min Z and max V (upper left).
    explicit TStartCornerPicture(QWidget* parent = nullptr);
    QRadioButton* Corner(int i) const { return m_corner[i]; }
    // The passes drawn: along V (true) or along Z, bi-directional (directionMode 0) or one way,
    // beginning at the checked corner.
    void SetPattern(bool alongV, int directionMode);
    bool AlongV() const { return m_alongV; }
    int DirectionMode() const { return m_directionMode; }
    // Where the corners of the machined area lie in the widget.
    QRectF Area() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceCorners();
    int StartCorner() const;
    QRadioButton* m_corner[4] = {};
    bool m_alongV = true;
    int m_directionMode = 0;
};
