#pragma once
// The pictures of the main window's tool bar, drawn by this unit (no picture files), 24 x 24
// pixels like the cursors and the icon of app/Resinterface.h. Each button has its picture in
// three states: normal, hot (the pointer is over the button: QIcon::Active) and disabled
// (QIcon::Disabled); the projection button has one for each projection.

#include <QIcon>
#include <QPixmap>

enum class ToolPicture : int {
    Open,           // a folder opening
    Save,           // a disk
    Import,         // an arrow into a scan
    Export,         // an arrow out of a scan
    Properties,     // a sheet with an information mark
    Pan,            // arrows in four directions
    Rotate,         // a circular arrow round a ball
    Zoom,           // a magnifier
    ZoomAll,        // a magnifier in the four corners of the view
    ZoomWindow,     // a magnifier on a dashed frame
    ViewAlong,      // a cube and the direction it is seen from
    LastView,       // a view and an arrow back
    Perspective,    // a box whose edges meet in the distance
    Parallel,       // a box whose edges stay parallel
    Spin,           // a turning part with an arrow round it
    Measure,        // a ruler
    Colors,         // a paint palette
    Undo,           // an arrow turning back
    MoveRotate,     // a part with a move and a turn arrow
    Tool,           // a ball-end mill
    Strategy,       // the passes of a pattern with its step
    Calculate,      // a tool path over the part's outline
    Layers,         // three stacked layers
    DeleteToolPath, // a tool path crossed out
    Count
};
inline constexpr int ToolPictureCount = static_cast<int>(ToolPicture::Count);
inline constexpr int ToolPictureSize = 24;

// The picture as drawn, size x size pixels (24 on the tool bar), on a transparent ground.
QPixmap PaintToolPicture(ToolPicture picture, int size = ToolPictureSize);
// The hot state: the same picture a little brighter.
QPixmap HotToolPicture(const QPixmap& normal);
// The disabled state: grey and faded.
QPixmap DisabledToolPicture(const QPixmap& normal);
// An icon with the three states (QIcon::Normal, Active, Disabled) of a picture.
QIcon ToolPictureIcon(ToolPicture picture);
