#pragma once
// CTri2: one record of the 2-D triangulation.
//
// A real triangle holds three points v[0..2], counterclockwise. A hull record has v[2] null:
// (a, b, null) stands for the convex-hull edge that runs from b to a when the hull is walked
// counterclockwise (a, b and the outside turn counterclockwise). n[i] is the record on the other
// side of the edge opposite v[i]; for a hull record n[2] is the record across a-b (the real
// triangle inside, or a hull record for the same edge the other way round where the
// triangulation is degenerate), n[0] the previous and n[1] the next hull record
// counterclockwise.

#include <cassert>

#include "scan/Delauney/Vertex2.h"

namespace PlanarGeometry {

struct CTri2 {
    CVertex2* v[3] = {nullptr, nullptr, nullptr};
    CTri2* n[3] = {nullptr, nullptr, nullptr};

    CTri2() = default;
    CTri2(CVertex2* a, CVertex2* b, CVertex2* c) : v{a, b, c} {}

    CVertex2*& V(int i)
    {
        assert(i>=0 && i<=2);
        return v[i];
    }
    CTri2*& N(int i)
    {
        assert(i>=0 && i<=2);
        return n[i];
    }

    CVertex2* operator[](int i) const
    {
        assert(i>=0 && i<=2);
        return v[i];
    }

    bool IsHull() const { return v[2] == nullptr && v[1] != nullptr; }
    bool IsReal() const { return v[2] != nullptr; }

    // Gives `to` to the first neighbour slot that holds `from`; nothing when none does.
    void ReplaceNeighbour(const CTri2* from, CTri2* to)
    {
        if (n[0] == from) n[0] = to;
        else if (n[1] == from) n[1] = to;
        else if (n[2] == from) n[2] = to;
    }
};

}   // namespace PlanarGeometry
