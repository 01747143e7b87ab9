#pragma once
// Helpers for reading a recorded chart: lines by pen colour, texts by position.

#include "RecordingSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kestrin::test {

inline std::vector<RecordedLine> LinesIn(const CRecordingSurface& dc, ColorRef colour, int style) {
    std::vector<RecordedLine> out;
    for (const RecordedLine& l : dc.Lines()) {
        if (l.colour == colour && l.style == style) {
            out.push_back(l);
        }
    }
    return out;
}

// The text drawn at (x, y), or "<none>" when nothing or more than one text stands there.
inline std::string TextAt(const CRecordingSurface& dc, int x, int y) {
    std::vector<std::string> found;
    for (const RecordedText& t : dc.Texts()) {
        if (t.x == x && t.y == y) {
            found.push_back(t.text);
        }
    }
    return found.size() == 1 ? found[0] : "<none>";
}

// Every pen created is selected, used, deselected by selecting back the pen that was current
// before, then deleted; the colours come in the given order and the stock pen ends selected.
inline void ExpectPenDiscipline(const CRecordingSurface& dc, const std::vector<ColorRef>& colours,
                                const std::vector<int>& styles) {
    const std::vector<SurfaceCall> pens = dc.PenCalls();
    ASSERT_EQ(pens.size(), 4 * colours.size()) << dc.Dump();
    for (std::size_t i = 0; i < colours.size(); ++i) {
        SCOPED_TRACE("pen " + std::to_string(i));
        const SurfaceCall& create = pens[4 * i];
        const SurfaceCall& select = pens[4 * i + 1];
        const SurfaceCall& restore = pens[4 * i + 2];
        const SurfaceCall& remove = pens[4 * i + 3];
        ASSERT_EQ(create.op, SurfaceOp::CreatePen);
        EXPECT_EQ(create.colour, colours[i]);
        EXPECT_EQ(create.style, styles[i]);
        EXPECT_EQ(create.width, 1);
        ASSERT_EQ(select.op, SurfaceOp::SelectPen);
        EXPECT_EQ(select.handle, create.result);
        EXPECT_EQ(select.result, CRecordingSurface::kStockPen);
        ASSERT_EQ(restore.op, SurfaceOp::SelectPen);
        EXPECT_EQ(restore.handle, select.result);
        ASSERT_EQ(remove.op, SurfaceOp::DeletePen);
        EXPECT_EQ(remove.handle, create.result);
    }
    EXPECT_EQ(dc.SelectedPen(), CRecordingSurface::kStockPen);
    EXPECT_EQ(dc.LivePens(), 0u);
}

} // namespace kestrin::test
