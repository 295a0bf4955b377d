#include "lathe/gl/ToolPathDrawing.h"

#include "TriMesh/ToolPathHelpers.h"
#include "appstate/VIEW.h"
#include "lathe/Cnc.h"
#include "lathe/Lathepath.h"

#include <GL/gl.h>

#include <cmath>
#include <vector>

namespace {

DrawAbortPoll abortPoll = nullptr;

// The chord tolerance of the drawing, millimetres.
constexpr double kDrawTolerance = 0.1;

// The pen of the path drawing: a point in cylinder coordinates. Consecutive moves of the same
// kind (stippled or solid) share one open line strip; a change of kind ends the strip, switches
// the stipple and starts a new strip at the pen.
class Pen {
public:
    ~Pen() { Finish(); }

    // DrawPathSegment: a move from the pen to (R, V, Z); the first call only places the pen.
    void MoveTo(bool stippled, double R, double V, double Z)
    {
        if (stippled != m_stippled || !m_strip) {
            if (m_strip) {
                glEnd();
                m_strip = false;
            }
            if (stippled != m_stippled) {
                if (stippled)
                    glEnable(GL_LINE_STIPPLE);
                else
                    glDisable(GL_LINE_STIPPLE);
                m_stippled = stippled;
            }
        }
        if (!m_placed) {
            m_R = R;
            m_V = V;
            m_Z = Z;
            m_placed = true;
            return;
        }
        if (!m_strip) {
            glBegin(GL_LINE_STRIP);
            Vertex(m_R, m_V, m_Z);
            m_strip = true;
        }
        const int pieces = ArcPieceCount(m_R, R, V - m_V, kDrawTolerance);
        for (int j = 1; j < pieces; ++j) {
            const double t = static_cast<double>(j) / pieces;
            Vertex((1 - t) * m_R + t * R, (1 - t) * m_V + t * V, (1 - t) * m_Z + t * Z);
        }
        Vertex(R, V, Z);
        m_R = R;
        m_V = V;
        m_Z = Z;
    }

    // Ends the open strip and switches the stipple off.
    void Finish()
    {
        if (m_strip) {
            glEnd();
            m_strip = false;
        }
        if (m_stippled) {
            glDisable(GL_LINE_STIPPLE);
            m_stippled = false;
        }
    }

    double V() const { return m_V; }
    double Z() const { return m_Z; }

private:
    static void Vertex(double R, double V, double Z) { glVertex3d(R * std::cos(V), R * std::sin(V), Z); }

    bool m_placed = false;
    bool m_strip = false;
    bool m_stippled = false;
    double m_R = 0, m_V = 0, m_Z = 0;
};

void ToolPathColor()
{
    const double r = View.ToolPathColor[0], g = View.ToolPathColor[1], b = View.ToolPathColor[2];
    glColor3d(r, g, b);
}

// GL points of size 3 at the points first..last; stopped early by PollDrawAbort.
void DrawPathPoints(const DistrVector<DPOLARf3>& path, int first, int last)
{
    glPointSize(3.0f);
    ToolPathColor();
    glBegin(GL_POINTS);
    for (int i = first; i <= last; ++i) {
        if (PollDrawAbort(i, 1000)) break;
        const DPOLARf3 p = path[i];
        glVertex3d(p.R * std::cos(p.V), p.R * std::sin(p.V), p.Z);
    }
    glEnd();
    glPointSize(1.0f);
}

} // namespace

DrawAbortPoll SetDrawAbortPoll(DrawAbortPoll poll)
{
    DrawAbortPoll old = abortPoll;
    abortPoll = poll;
    return old;
}

bool PollDrawAbort(int i, int n)
{
    if (n < 1) n = 1;
    if (i % n != 0 || !abortPoll) return false;
    return abortPoll();
}

void DrawToolPath(const DistrVector<DPOLARf3>& path, double radius, const Cnc& cnc)
{
    const int n = path.Size();
    int first = 0, last = n - 1;
    if (!ShownRange(n, first, last)) return;

    if (View.ShowPathPoints) DrawPathPoints(path, first, last);

    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_LIGHTING);
    ToolPathColor();
    glLineStipple(2, 0xAAAA);

    const double safety = cnc.safetyHeight;
    const double Rd = RawstockRadius(cnc, radius) + safety;

    int count = 0;
    const std::vector<int> starts = SegmentStartIndicesInRange(path, first, last, count);
    {
        Pen pen;
        const DPOLARf3 p0 = path[first];
        pen.MoveTo(true, Rd, p0.V, p0.Z);
        int c = 0;
        for (int q = 0; q < count; ++q) {
            const int s = starts[q], e = starts[q + 1];
            const DPOLARf3 ps = path[s];
            pen.MoveTo(true, Rd, pen.V(), pen.Z()); // up to the safe radius
            pen.MoveTo(true, Rd, ps.V, ps.Z);       // along the safe cylinder
            pen.MoveTo(true, ps.R, ps.V, ps.Z);     // down to the pass start
            for (int i = s + 1; i < e; ++i) {
                if (PollDrawAbort(++c, 1000)) {
                    pen.Finish();
                    glEnable(GL_LIGHTING);
                    return;
                }
                const DPOLARf3 p = path[i];
                pen.MoveTo(false, p.R, p.V, p.Z);
            }
        }
        const DPOLARf3 pl = path[last];
        pen.MoveTo(true, Rd, pl.V, pl.Z);
        pen.Finish();
    }
    glEnable(GL_LIGHTING);
}
