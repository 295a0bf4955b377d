// Status-bar hint and coordinate texts.

#include "appstate/Displayhintlib.h"

#include "TriMesh/CTriangleMesh.h"
#include "appstate/Camera.h"
#include "appstate/MainWindowServices.h"
#include "appstate/VIEW.h"
#include "core/CUserInterface.h"
#include "core/Units.h"

#include <cstring>

namespace {

// Only compared with nullptr here; the texts themselves go through UI(), never through this
// pointer.
void* g_bar = nullptr;
// A miss clears the flag but leaves the point at its last value, so IsPointPicked must be asked
// before GetPickedPoint is used.
bool g_picked = false;
CVec3 g_pickedPoint{0.0, 0.0, 0.0};

void SetPanels(int first, int last, const std::string& text)
{
    for (int p = first; p <= last; ++p)
        UI().SetPanelText(p, text);
    // Dispatched once after the loop, so the panels of a group change together.
    UI().DispatchPending();
}

} // namespace

void SetHintStatusBar(void* bar) { g_bar = bar; }
void* HintStatusBar() { return g_bar; }

void ShowHintText(const std::string& text)
{
    if (g_bar != nullptr)
        SetPanels(HintTextPanel, HintTextPanel, text);
}

void ClearHintText() { ShowHintText(""); }

void ClearCoordinateText()
{
    if (g_bar != nullptr)
        SetPanels(CoordinatePanelX, CoordinatePanelX + 2, "");
}

std::string LengthUnitText() { return MetricUnits ? " mm" : " \""; }

PICK_MATRICES ViewPickMatrices()
{
    PICK_MATRICES m;
    // FetchMatrices only judges the matrices and fills nothing in, so they are copied below even
    // when flagged unusable.
    m.unusable = FetchMatrices();
    std::memcpy(m.viewport, View.Viewport, sizeof m.viewport);
    std::memcpy(m.modelView, View.ModelView, sizeof m.modelView);
    std::memcpy(m.projection, View.Projection, sizeof m.projection);
    return m;
}

int PickViewPoint(const CTriangleMesh& mesh, double x, double y, CVec3& point, int& face)
{
    return PickMeshPoint(mesh, x, y, ViewPickMatrices(), point, face);
}

void ShowCoordinates(int x, int y)
{
    // These early returns leave the last pick and the panel texts as they were; only a real miss
    // clears them.
    if (g_bar == nullptr || View.PickingEnabled == 0)
        return;
    IMainWindowServices* services = MainServices();
    const CTriangleMesh* scan = services != nullptr ? services->CurrentScan() : nullptr;
    if (scan == nullptr)
        return;
    CVec3 p;
    int face = -1;
    if (PickViewPoint(*scan, x, y, p, face) == 1) {
        // The pick is stored before DispatchPending, so timers and paints delivered there already
        // see the new point.
        g_picked = true;
        g_pickedPoint = p;
        const std::string unit = LengthUnitText();
        UI().SetPanelText(CoordinatePanelX, " X: " + FormatLength(p.x) + unit);
        UI().SetPanelText(CoordinatePanelX + 1, " Y: " + FormatLength(p.y) + unit);
        UI().SetPanelText(CoordinatePanelX + 2, " Z: " + FormatLength(p.z) + unit);
        UI().DispatchPending();
    } else {
        g_picked = false;
        ClearCoordinateText();
    }
}

bool IsPointPicked() { return g_picked; }
CVec3 GetPickedPoint() { return g_pickedPoint; }

void ResetPickedPoint()
{
    g_picked = false;
    g_pickedPoint = CVec3(0.0, 0.0, 0.0);
}
