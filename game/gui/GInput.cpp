/*
 * Draws a text field and picks the part of its text to show by adding glyph advances from the last
 * character backwards until the rect's width is used up.
 */
#include "game/gui/GInput.h"

#include "engine/render/Font.h"
#include "engine/render/Texture.h"

std::string GInput::VisibleText() const
{
    if (!font)
        return text;
    const float room = rect.x2 - rect.x1;
    float width = 0.0f;
    size_t start = text.size();
    while (start > 0)
    {
        const Vantor::Font::Glyph& glyph = font->GetGlyph(static_cast<unsigned char>(text[start - 1]));
        float advance = static_cast<float>(glyph.xadvance) * textScale;
        // With a room of 100 and advances of 30, three characters take 90; a fourth would reach
        // 120, so it is left out.
        if (width + advance > room)
            break;
        width += advance;
        --start;
    }
    return text.substr(start);
}

void GInput::Render()
{
    if (listener && !listener->BeforeRender(this))
        return;
    if (image)
        image->DrawScreenQuad(rect.x1, rect.y1, rect.x2, rect.y2);
    if (font)
        font->PrintText(rect.x1, rect.y1, textScale, "%s", VisibleText().c_str());
    for (GWindow* child : children)
        child->Render();
}
