// Front-end pictures: the pointer, the title picture, list buttons, the help page's pickup and
// keyboard pictures.
#include "tools/baker/Bake.h"

#include <cmath>

namespace Bake
{
namespace
{
// This is a bare file name; the text code joins it to the folder given to SetFontFolder, so that
// folder must be set before any text here is measured or drawn.
const char* kBold = "DejaVuSans-Bold.ttf";
const Colour kInk = {0.05f, 0.05f, 0.08f, 1};

Image Pointer()
{
    Image img(32, 32);
    // Both outlines are flat lists of x, y pairs, seven corners each. The smaller light arrow is
    // painted over the dark one, so what stays visible of the first is the border. The tip sits at
    // (1, 1), close to the image's top left corner.
    std::vector<float> arrow = {1, 1, 1, 25, 7, 19.5f, 11, 29, 15, 27.5f, 11, 18.5f, 19, 18.5f};
    std::vector<float> inner = {3,  5,     3,     20.5f, 7.5f,  16.5f, 11.8f,
                                26, 12.8f, 25.5f, 8.6f,  16.5f, 14.5f, 16.5f};
    img.FillPolygon(arrow, kInk);
    img.FillPolygon(inner, {1, 1, 1, 1});
    img.Line(4, 7, 4, 15, 1.5f, {1, 0.8f, 0.2f, 1});
    return img;
}

// The figure as a cartoon, for the title picture.
void DrawFigure(Image& img, float cx, float cy, float s, const Colour& suit)
{
    Colour skin = {1, 0.86f, 0.72f, 1}, dark = Mix(suit, kInk, 0.35f);
    // Legs and boots.
    for (float side : {-1.0f, 1.0f})
    {
        img.FillRoundRect(cx + side * 0.3f * s - 0.17f * s, cy + 0.55f * s, cx + side * 0.3f * s + 0.17f * s,
                          cy + 1.05f * s, 0.08f * s, dark);
        img.FillRoundRect(cx + side * 0.33f * s - 0.27f * s, cy + 1.0f * s, cx + side * 0.33f * s + 0.27f * s,
                          cy + 1.2f * s, 0.09f * s, {0.35f, 0.22f, 0.15f, 1});
    }
    // Body, belt, arms, gloves.
    img.FillCircle(cx, cy + 0.3f * s, 0.5f * s, suit);
    img.FillRect(cx - 0.5f * s, cy + 0.5f * s, cx + 0.5f * s, cy + 0.62f * s, {0.2f, 0.2f, 0.22f, 1});
    img.FillRect(cx - 0.08f * s, cy + 0.49f * s, cx + 0.08f * s, cy + 0.63f * s, {1, 0.85f, 0.2f, 1});
    img.Line(cx - 0.45f * s, cy + 0.05f * s, cx - 0.8f * s, cy + 0.45f * s, 0.22f * s, suit);
    img.Line(cx + 0.45f * s, cy + 0.05f * s, cx + 0.85f * s, cy - 0.25f * s, 0.22f * s, suit);
    img.FillCircle(cx - 0.82f * s, cy + 0.5f * s, 0.16f * s, {1, 1, 1, 1});
    img.FillCircle(cx + 0.88f * s, cy - 0.3f * s, 0.16f * s, {1, 1, 1, 1});
    // Head: hood, face, eyes, antenna.
    img.FillCircle(cx, cy - 0.55f * s, 0.62f * s, suit);
    // The face is smaller than the hood and sits 0.05 s lower, which leaves a rim of suit colour
    // 0.17 s thick at the top and 0.07 s at the chin.
    img.FillCircle(cx, cy - 0.5f * s, 0.5f * s, skin);
    img.FillRoundRect(cx - 0.22f * s, cy - 0.68f * s, cx - 0.1f * s, cy - 0.38f * s, 0.06f * s, kInk);
    img.FillRoundRect(cx + 0.1f * s, cy - 0.68f * s, cx + 0.22f * s, cy - 0.38f * s, 0.06f * s, kInk);
    img.Line(cx, cy - 1.15f * s, cx, cy - 1.45f * s, 0.06f * s, dark);
    img.FillCircle(cx, cy - 1.5f * s, 0.13f * s, suit);
}

void DrawBomb(Image& img, float cx, float cy, float r)
{
    img.FillCircle(cx, cy, r, kInk);
    img.FillCircle(cx - r * 0.35f, cy - r * 0.35f, r * 0.22f, {0.45f, 0.45f, 0.55f, 1});
    img.FillRect(cx - r * 0.25f, cy - r * 1.15f, cx + r * 0.25f, cy - r * 0.85f, {0.5f, 0.5f, 0.55f, 1});
    img.Line(cx, cy - r * 1.1f, cx + r * 0.45f, cy - r * 1.5f, r * 0.1f, {0.9f, 0.8f, 0.5f, 1});
    img.FillCircle(cx + r * 0.5f, cy - r * 1.55f, r * 0.22f, {1, 0.6f, 0.1f, 1});
    img.FillCircle(cx + r * 0.5f, cy - r * 1.55f, r * 0.11f, {1, 1, 0.7f, 1});
}

void OutlinedText(Image& img, int size, float x, float y, const std::string& text, const Colour& fill,
                  float outline)
{
    // The outline is the same text stamped 16 times in ink, every 22.5 degrees on a circle of
    // radius outline. The coloured copy must come last, or the stamps would cover it.
    for (int k = 0; k < 16; ++k)
    {
        float a = 2 * kPi * k / 16;
        DrawText(img, kBold, size, x + std::cos(a) * outline, y + std::sin(a) * outline, text, kInk);
    }
    DrawText(img, kBold, size, x, y, text, fill);
}

Image Title()
{
    Image img(512, 512);
    // A burst behind the figures.
    std::vector<float> burst;
    for (int i = 0; i < 32; ++i)
    {
        // Even points lie at radius 235 and odd ones at 150, so 32 points give 16 spikes. The
        // factor 0.8 on y flattens the star: it reaches 235 pixels sideways but 188 up and down.
        float a = 2 * kPi * i / 32, r = (i & 1) ? 150.0f : 235.0f;
        burst.push_back(256 + std::cos(a) * r);
        burst.push_back(250 + std::sin(a) * r * 0.8f);
    }
    img.FillPolygon(burst, {1, 0.55f, 0.1f, 0.9f});
    img.FillCircle(256, 250, 130, {1, 0.85f, 0.3f, 0.9f});
    DrawFigure(img, 175, 260, 75, {0.2f, 0.45f, 1, 1});
    DrawFigure(img, 345, 270, 62, {1, 0.2f, 0.15f, 1});
    DrawBomb(img, 262, 380, 42);
    // The width is measured with the same font and size as the drawing, so subtracting half of it
    // from 256 centres the line. The y values 110 and 488 are baselines, not top edges.
    float w = MeasureText(kBold, 96, "ZARNOK");
    OutlinedText(img, 96, 256 - w / 2, 110, "ZARNOK", {1, 0.9f, 0.2f, 1}, 5);
    float w2 = MeasureText(kBold, 30, "arena bomb battle");
    OutlinedText(img, 30, 256 - w2 / 2, 488, "arena bomb battle", {1, 1, 1, 1}, 3);
    return img;
}

Image Button(bool arrow)
{
    Image img(64, 64);
    // Three nested plates build the button: the ink one shows as a 3 pixel border around the blue,
    // and the lighter one covers the upper half as a shine.
    img.FillRoundRect(2, 2, 62, 62, 12, kInk);
    img.FillRoundRect(5, 5, 59, 59, 10, {0.25f, 0.4f, 0.75f, 1});
    img.FillRoundRect(7, 7, 57, 30, 9, {0.45f, 0.6f, 0.95f, 1});
    if (arrow)
        img.FillPolygon({22, 16, 46, 32, 22, 48}, {1, 1, 1, 1});
    else
    {
        // The bars are 3 high and 7 apart, covering y 24 to 27, 31 to 34 and 38 to 41.
        for (int i = 0; i < 3; ++i)
            img.FillRect(18, 24 + i * 7.0f, 46, 27 + i * 7.0f, {0.9f, 0.95f, 1, 0.9f});
    }
    return img;
}

// Five icons stacked from the top, each 128 high, in the order of the help text beside them.
Image PickupColumn(const int kinds[5])
{
    Image img(128, 640);
    // Cell i starts at y = 128 i, so the fifth ends exactly at 640. The array parameter is really
    // a pointer, so the caller must supply five kinds; the compiler does not check it.
    for (int i = 0; i < 5; ++i)
        DrawPickupIcon(img, kinds[i], 4, i * 128.0f + 4, 120);
    return img;
}

void Key(Image& img, float x, float y, float w, float h, const std::string& label, bool lit)
{
    img.FillRoundRect(x, y, x + w, y + h, 8, kInk);
    Colour cap = lit ? Colour{1, 0.8f, 0.25f, 1} : Colour{0.75f, 0.75f, 0.78f, 1};
    // The cap is inset 3 pixels at the top but 7 at the bottom, so the dark base shows as the
    // key's front edge.
    img.FillRoundRect(x + 3, y + 3, x + w - 3, y + h - 7, 6, cap);
    // Labels of three or more characters, such as "Ctrl", get the small size so that they fit the
    // cap.
    int size = label.size() > 2 ? 16 : 26;
    float tw = MeasureText(kBold, size, label);
    // The uneven inset puts the cap's middle 2 pixels above the key's, hence the -2. Adding 0.35
    // of the size turns that middle into a baseline: for y 12, h 56 and size 26 it is 47.1. An
    // empty label has width 0 and draws nothing.
    DrawText(img, kBold, size, x + (w - tw) / 2, y + h / 2 + size * 0.35f - 2, label, kInk);
}

// The keys of one half of the keyboard: four directions and the bomb key.
Image Keyboard(bool right)
{
    Image img(256, 192);
    img.FillRoundRect(0, 0, 256, 192, 14, {0.15f, 0.15f, 0.2f, 0.85f});
    const float k = 56;
    std::string up = right ? "^" : "W", left = right ? "<" : "A", down = right ? "v" : "S",
                rgt = right ? ">" : "D";
    if (right)
    {
        // Draw arrows as shapes: the font's arrow glyphs may be missing.
        Key(img, 100, 12, k, k, "", true);
        Key(img, 40, 72, k, k, "", true);
        Key(img, 100, 72, k, k, "", true);
        Key(img, 160, 72, k, k, "", true);
        // The triangles are placed by hand over the keys above and must follow any change to them.
        // The up arrow, for example, is centred on x 128, the middle of a key at 100 that is 56
        // wide. They come after the keys because the caps would paint over them.
        img.FillPolygon({128, 24, 142, 46, 114, 46}, kInk);
        img.FillPolygon({128, 114, 142, 92, 114, 92}, kInk);
        img.FillPolygon({52, 97, 74, 83, 74, 111}, kInk);
        img.FillPolygon({204, 97, 182, 83, 182, 111}, kInk);
        Key(img, 150, 134, 96, 50, "Ctrl", true);
    }
    else
    {
        Key(img, 100, 12, k, k, up, true);
        Key(img, 40, 72, k, k, left, true);
        Key(img, 100, 72, k, k, down, true);
        Key(img, 160, 72, k, k, rgt, true);
        // This mirrors the other picture's bomb key: 10 pixels from the left edge here, 10 from
        // the right edge there (150 + 96 = 246 of 256).
        Key(img, 10, 134, 96, 50, "Ctrl", true);
    }
    // The caption goes on the side the bomb key leaves free: text at x 20 and bomb at 115 for the
    // right half, 158 and 242 for the left.
    float bx = right ? 70 : 150;
    DrawText(img, kBold, 20, right ? bx - 50 : bx + 8, 166, "Bomb", {1, 1, 1, 1});
    DrawBomb(img, right ? bx + 45 : bx + 92, 166, 10);
    return img;
}
} // namespace

// Each picture is built, saved and checked on its own, so one failure is counted and the rest are
// still made. File names are appended straight to ctx.out, which therefore has to end with a slash
// to name a folder.
void BakePictures(Context& ctx)
{
    ctx.Check(Pointer().SaveTGA(ctx.out + "mouse_pointer.tga"), "mouse_pointer.tga");
    ctx.Check(Title().SaveTGA(ctx.out + "character.tga"), "character.tga");
    ctx.Check(Button(true).SaveTGA(ctx.out + "button_right.tga"), "button_right.tga");
    ctx.Check(Button(false).SaveTGA(ctx.out + "button_generic.tga"), "button_generic.tga");
    // Beside the texts "Bomb Fire Kick Shield Speed" and "Reverse Slow Disease Teleport Random".
    const int first[5] = {1, 0, 6, 4, 8}, second[5] = {9, 2, 5, 3, 7};
    // The numbers 0 to 9 each occur once across the two arrays. Their order follows the words, so
    // kind 1 stands beside "Bomb" and kind 0 beside "Fire"; reordering the texts means reordering
    // these.
    ctx.Check(PickupColumn(first).SaveTGA(ctx.out + "Pickups1.tga"), "Pickups1.tga");
    ctx.Check(PickupColumn(second).SaveTGA(ctx.out + "Pickups2.tga"), "Pickups2.tga");
    ctx.Check(Keyboard(false).SaveTGA(ctx.out + "LeftKeyboard.tga"), "LeftKeyboard.tga");
    ctx.Check(Keyboard(true).SaveTGA(ctx.out + "RightKeyboard.tga"), "RightKeyboard.tga");
}
} // namespace Bake
