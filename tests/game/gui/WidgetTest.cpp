#include "engine/input/InputSystem.h"
#include "engine/render/Font.h"
#include "engine/render/TGA.h"
#include "engine/render/Texture.h"
#include "game/gui/GButton.h"
#include "game/gui/GEnum.h"
#include "game/gui/GInput.h"
#include "game/gui/GuiCursor.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/TestDir.h"
#include "tests/support/TinyFont.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// Every event a listener hears, as "kind text" of the source widget.
struct Recorder : GWindow::Callback
{
    void OnNormal(GWindow* w) override { Note("normal ", w); }
    void OnHover(GWindow* w) override { Note("hover ", w); }
    void OnPressed(GWindow* w) override { Note("pressed ", w); }
    void OnClicked(GWindow* w) override
    {
        if (Note("clicked ", w))
            clicked.push_back(w);
    }
    void OnText(GWindow* w, const std::string& t) override
    {
        if (!only || w == only)
            events.push_back("text " + t);
    }
    // Records only events of `only` when it is set.
    bool Note(const char* kind, GWindow* w)
    {
        if (only && w != only)
            return false;
        events.push_back(kind + w->Text());
        return true;
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }
    std::vector<std::string> events;
    std::vector<GWindow*> clicked;
    GWindow* only = nullptr;
};

// One frame of the pointer at a page-space point (800 x 600 window, so pixels are page units).
void Frame(GWindow& root, GuiCursor& cursor, float x, float y, bool down)
{
    cursor.Place(static_cast<int>(x), static_cast<int>(y), 800, 600, down);
    root.Update(&cursor, nullptr);
}

void Click(GWindow& root, GuiCursor& cursor, float x, float y)
{
    Frame(root, cursor, x, y, false);
    Frame(root, cursor, x, y, true);
    Frame(root, cursor, x, y, false);
}

using Strings = std::vector<std::string>;

TEST(GuiCursor, HitTestingFollowsTheWindowScale)
{
    // The button's left edge at page x 530: the last pixel column left of it must miss and the
    // first one on it must hit, whatever the window size. A window of another shape shows the
    // page at the largest uniform scale, centred between bars (1600 x 600: 800 x 600 from x 400;
    // 800 x 1000: from y 200).
    const int sizes[][4] = {{800, 600, 0, 0}, {1024, 768, 0, 0},   {1600, 1200, 0, 0},
                            {640, 480, 0, 0}, {1600, 600, 400, 0}, {800, 1000, 0, 200}};
    for (const auto& size : sizes)
    {
        int w = size[0] - 2 * size[2];
        int h = size[1] - 2 * size[3];
        SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
        GRect area = GuiCursor::PageArea(size[0], size[1]);
        EXPECT_EQ(area.x1, size[2]);
        EXPECT_EQ(area.y1, size[3]);
        EXPECT_EQ(area.x2 - area.x1, w);
        EXPECT_EQ(area.y2 - area.y1, h);
        GWindow root("root", GRect{0, 0, 800, 600});
        GButton play("Play", GRect{530, 50, 780, 110});
        Recorder rec;
        root.SetListener(&rec);
        root.AddChild(&play);
        GuiCursor cursor;
        int y = static_cast<int>(80.0f * h / 600.0f);
        int miss = static_cast<int>(std::floor(529.0f * w / 800.0f));
        int hit = static_cast<int>(std::ceil(530.0f * w / 800.0f));

        const int ox = size[2];
        const int oy = size[3];
        const int W = size[0];
        const int H = size[1];
        cursor.Place(ox + miss, oy + y, W, H, false);
        root.Update(&cursor, nullptr);
        EXPECT_EQ(play.GetState(), GWindow::Normal);
        cursor.Place(ox + hit, oy + y, W, H, false);
        root.Update(&cursor, nullptr);
        cursor.Place(ox + hit, oy + y, W, H, true);
        root.Update(&cursor, nullptr);
        cursor.Place(ox + hit, oy + y, W, H, false);
        root.Update(&cursor, nullptr);
        EXPECT_EQ(rec.Take(), (Strings{"hover Play", "pressed Play", "clicked Play", "hover Play"}));
        // Below the button's bottom edge (page y 110) the pointer leaves it.
        cursor.Place(ox + hit, oy + static_cast<int>(std::ceil(111.0f * h / 600.0f)), W, H, false);
        root.Update(&cursor, nullptr);
        EXPECT_EQ(rec.Take(), (Strings{"normal Play"}));
    }
}

TEST(GuiCursor, HotSpotStaysOnThePage)
{
    GuiCursor cursor;
    cursor.Setup(nullptr, nullptr, nullptr, GRect{0, 0, 30, 30});
    cursor.Place(5000, -40, 1024, 768, false);
    float x = 0, y = 0;
    cursor.HotSpot(x, y);
    EXPECT_FLOAT_EQ(x, 800.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
    // The picture may hang over the edge; only the hot spot is held on the page.
    EXPECT_FLOAT_EQ(cursor.rect.x2, 830.0f);

    cursor.pointMode = false;
    cursor.Place(-100, 5000, 800, 600, true);
    cursor.HotSpot(x, y);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 600.0f);
    EXPECT_FLOAT_EQ(cursor.rect.x1, -15.0f);
    EXPECT_TRUE(cursor.buttonDown);
}

TEST(GWindow, ClickNeedsPressAndReleaseOverTheWidget)
{
    GWindow root("root", GRect{0, 0, 800, 600});
    GWindow page("page", GRect{0, 0, 800, 600});
    GButton button("Start", GRect{100, 100, 200, 150});
    Recorder rootRec;
    Recorder pageRec;
    root.SetListener(&rootRec);
    page.SetListener(&pageRec);
    root.AddChild(&page);
    page.AddChild(&button);
    // The page is hit too (it covers the screen); only the button's events matter here.
    rootRec.only = &button;
    pageRec.only = &button;
    GuiCursor cursor;

    // Pressed outside, released inside: no click.
    Frame(root, cursor, 50, 50, true);
    Frame(root, cursor, 150, 120, false);
    Frame(root, cursor, 150, 120, false);
    // Pressed inside, dragged out, released outside: no click either.
    Frame(root, cursor, 150, 120, true);
    Frame(root, cursor, 300, 300, true);
    Frame(root, cursor, 300, 300, false);
    EXPECT_TRUE(rootRec.clicked.empty());

    // Clicked stays clicked until the pointer leaves; both listeners on the way hear it, the
    // outer one included, each with the button as source.
    rootRec.Take();
    pageRec.Take();
    Click(root, cursor, 150, 120);
    Frame(root, cursor, 150, 120, false);
    EXPECT_EQ(rootRec.Take(), (Strings{"hover Start", "pressed Start", "clicked Start", "hover Start"}));
    EXPECT_EQ(pageRec.Take(), (Strings{"hover Start", "pressed Start", "clicked Start", "hover Start"}));
    ASSERT_EQ(rootRec.clicked.size(), 1u);
    EXPECT_EQ(rootRec.clicked[0], &button);
}

TEST(GButton, PictureFollowsTheStateWithoutParentOrListener)
{
    Vantor::Texture normal, hover, pressed;
    GButton button("Lone", GRect{10, 10, 20, 20});
    button.SetNormalImage(&normal);
    button.SetHoverImage(&hover);
    button.SetPressedImage(&pressed);
    EXPECT_EQ(button.GetImage(), &normal);
    GuiCursor cursor;
    cursor.Place(15, 15, 800, 600, false);
    button.Update(&cursor, nullptr);
    EXPECT_EQ(button.GetImage(), &hover);
    cursor.Place(15, 15, 800, 600, true);
    button.Update(&cursor, nullptr);
    EXPECT_EQ(button.GetImage(), &pressed);
    cursor.Place(15, 15, 800, 600, false);
    button.Update(&cursor, nullptr);
    EXPECT_EQ(button.GetState(), GWindow::Hover);
    EXPECT_EQ(button.GetImage(), &hover);
    cursor.Place(500, 500, 800, 600, false);
    button.Update(&cursor, nullptr);
    EXPECT_EQ(button.GetImage(), &normal);
}

TEST(GInput, TypedKeysReachTheListenerOnlyWhileAcceptingAndNoneIsLost)
{
    Vantor::InputSystem input;
    GWindow root("root", GRect{0, 0, 800, 600});
    GInput field(GRect{100, 100, 300, 130});
    Recorder rec;
    root.SetListener(&rec);
    root.AddChild(&field);
    GuiCursor cursor;
    cursor.input = &input;
    // Keys pressed (and perhaps released again) since the last step, then one step.
    auto type = [&](std::initializer_list<int> codes)
    {
        input.Poll();
        for (int code : codes)
            input.PushTypedKey(code);
        Frame(root, cursor, 700, 500, false);
    };
    type({30}); // a, while the field does not accept text
    field.SetAcceptsText(true);
    // A fast typist: six keys within one step, a shift without text among them, all in order.
    type({35, 18, 42, 38, 38, 24});
    type({14, 28});
    field.SetAcceptsText(false);
    type({57});
    EXPECT_EQ(rec.Take(),
              (Strings{"text h", "text e", "text l", "text l", "text o", "text backspace", "text return"}));
}

// Fonts and lists in a real GL context, 400 x 300 pixels: the page is drawn at half size.
class GuiGL : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_GL(ctx);
        ASSERT_TRUE(tinyfont::Write("tiny"));
        ASSERT_TRUE(WriteGreenFont());
        white = Vantor::LoadFont("tiny.fnt");
        green = Vantor::LoadFont("green.fnt");
        ASSERT_TRUE(white && green);
    }
    void TearDown() override
    {
        Vantor::ReleaseFonts();
        Vantor::ReleaseTextures();
    }

    // The tiny font's layout with the 'A' cell green.
    static bool WriteGreenFont()
    {
        std::vector<uint8_t> px(16 * 16 * 4, 0);
        for (int row = 8; row < 16; ++row)
            for (int col = 0; col < 8; ++col)
            {
                uint8_t* p = &px[(row * 16 + col) * 4];
                p[1] = 255;
                p[3] = 255;
            }
        return Vantor::TGA::Write("data/green.tga", px.data(), 16, 16, 32) &&
               tinyfont::WriteText("data/green.fnt", tinyfont::Descriptor());
    }

    // RGB at a page-space point.
    std::vector<int> At(float x, float y)
    {
        std::vector<uint8_t> p =
            ctx.Pixel(static_cast<int>(x * 0.5f), ctx.h - 1 - static_cast<int>(y * 0.5f));
        return {p[0], p[1], p[2]};
    }
    void Clear()
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    ScopedTestDir testDir;
    GLTestContext ctx{400, 300};
    Vantor::Font* white = nullptr;
    Vantor::Font* green = nullptr;
};

// Swaps a widget's font on hover the way a page does.
struct HoverFont : GWindow::Callback
{
    void OnHover(GWindow* w) override { w->SetFont(over); }
    void OnNormal(GWindow* w) override { w->SetFont(normal); }
    Vantor::Font* normal = nullptr;
    Vantor::Font* over = nullptr;
};

TEST_F(GuiGL, HoverChangesTheFontTheTextIsDrawnWith)
{
    GWindow root("", GRect{0, 0, 800, 600});
    GButton button("AAAA", GRect{100, 100, 300, 140});
    button.SetFont(white);
    HoverFont hover;
    hover.normal = white;
    hover.over = green;
    root.SetListener(&hover);
    root.AddChild(&button);
    GuiCursor cursor;

    Clear();
    root.Render();
    EXPECT_EQ(At(104, 104), (std::vector<int>{255, 255, 255}));
    Frame(root, cursor, 200, 120, false);
    Clear();
    root.Render();
    EXPECT_EQ(At(104, 104), (std::vector<int>{0, 255, 0}));
    // Text starts at the rect's top-left corner: nothing left of it, nothing below one line.
    EXPECT_EQ(At(96, 104), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(At(104, 112), (std::vector<int>{0, 0, 0}));
    Frame(root, cursor, 600, 500, false);
    Clear();
    root.Render();
    EXPECT_EQ(At(104, 104), (std::vector<int>{255, 255, 255}));
}

TEST_F(GuiGL, ListScrollsByHalfPagesAndKeepsTheSelection)
{
    GWindow root("", GRect{0, 0, 800, 600});
    GEnum list;
    list.SetFont(white);
    list.SetButtonSize(40);
    list.SetRect(GRect{50, 50, 450, 450});
    Recorder rec;
    root.SetListener(&rec);
    root.AddChild(&list);
    // The tiny font draws only 'A' and 'B'.
    for (int i = 0; i < 60; ++i)
        list.AddItem(i % 2 ? "A" : "B");
    GuiCursor cursor;
    Frame(root, cursor, 700, 500, false);
    // Lines of 20 in a list 400 high.
    ASSERT_EQ(list.PerPage(), 20);

    // The third row is item 2.
    Click(root, cursor, 100, 50 + 2 * 20 + 10);
    EXPECT_EQ(list.Selected(), 2);
    ASSERT_FALSE(rec.clicked.empty());
    EXPECT_EQ(rec.clicked.back(), list.Item(2));

    const float downX = 430, downY = 430, upX = 430, upY = 70;
    Click(root, cursor, downX, downY);
    EXPECT_EQ(list.FirstVisible(), 10);
    EXPECT_EQ(rec.clicked.back(), &list.downButton);

    // After scrolling, the top row is item 10; the earlier choice becomes the previous one.
    Click(root, cursor, 100, 60);
    EXPECT_EQ(list.Selected(), 10);
    EXPECT_EQ(list.Previous(), 2);

    Click(root, cursor, upX, upY);
    EXPECT_EQ(list.FirstVisible(), 0);
    Click(root, cursor, upX, upY);
    EXPECT_EQ(list.FirstVisible(), 0);

    // Three pages: the thumb is a third of the track between the buttons (90 ... 410). Dragged
    // to the bottom it shows the last page; the down button then has nowhere to go.
    Frame(root, cursor, 430, 100, false);
    Frame(root, cursor, 430, 100, true);
    Frame(root, cursor, 430, 100, true);
    EXPECT_TRUE(list.Dragging());
    Frame(root, cursor, 430, 440, true);
    EXPECT_EQ(list.FirstVisible(), 40);
    Frame(root, cursor, 430, 440, false);
    EXPECT_FALSE(list.Dragging());
    Click(root, cursor, downX, downY);
    EXPECT_EQ(list.FirstVisible(), 40);
    EXPECT_EQ(list.Selected(), 10);

    // The visible items are drawn in their rows; the selection survives a redraw.
    Clear();
    list.Render();
    EXPECT_NE(At(52, 52), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(At(52, 52 + 20 * 20 + 2), (std::vector<int>{0, 0, 0})) << "no row past the last visible one";
}

TEST_F(GuiGL, ShortListNeverScrolls)
{
    GWindow root("", GRect{0, 0, 800, 600});
    GEnum list;
    list.SetFont(white);
    list.SetButtonSize(40);
    list.SetRect(GRect{50, 50, 450, 450});
    root.AddChild(&list);
    for (int i = 0; i < 5; ++i)
        list.AddItem("A");
    GuiCursor cursor;
    Click(root, cursor, 430, 430);
    EXPECT_EQ(list.FirstVisible(), 0);
    // Nothing to drag either.
    Frame(root, cursor, 430, 100, true);
    Frame(root, cursor, 430, 440, true);
    EXPECT_FALSE(list.Dragging());
    EXPECT_EQ(list.FirstVisible(), 0);

    // A list lower than one line still gets one row instead of dividing by none.
    GEnum tiny;
    tiny.SetFont(white);
    tiny.SetRect(GRect{0, 0, 100, 5});
    tiny.AddItem("A");
    tiny.Update(&cursor, nullptr);
    EXPECT_EQ(tiny.PerPage(), 1);
}
} // namespace
