#pragma once
#include "core/Array.h"

#include <string>

namespace Vantor
{
class Font;
class Texture;
} // namespace Vantor

class GuiCursor;

// A rectangle of the 800 x 600 page space (origin top-left, y down); both bounds inclusive.
struct GRect
{
    float x1 = 0.0f;
    float y1 = 0.0f;
    float x2 = 0.0f;
    float y2 = 0.0f;

    bool Contains(float x, float y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// Base of every widget: a rectangle with optional text, font and background picture, a state
// (normal, hover, pressed, clicked) driven by the pointer, and children updated and drawn after
// it. State changes and typed text travel from the widget that saw them up through its
// ancestors; each ancestor hands them to its listener, so a listener on a page root hears every
// widget of the page. Fonts, pictures, listener and children are borrowed, never deleted here.
// Main thread only; Render needs the GL context current.
class GWindow
{
public:
    enum State
    {
        Normal = 0,
        Hover = 1,
        Pressed = 2,
        Clicked = 3,
    };

    // Every hook has an empty default. The source is the widget whose state changed.
    class Callback
    {
    public:
        virtual ~Callback() = default;
        virtual void OnNormal(GWindow* /*source*/) {}
        virtual void OnHover(GWindow* /*source*/) {}
        virtual void OnPressed(GWindow* /*source*/) {}
        virtual void OnClicked(GWindow* /*source*/) {}
        virtual void OnText(GWindow* /*source*/, const std::string& /*text*/) {}
        // False: the widget draws neither itself nor its children.
        virtual bool BeforeRender(GWindow* /*widget*/) { return true; }
        // False: the widget updates neither itself nor its children.
        virtual bool BeforeUpdate(GWindow* /*widget*/, GuiCursor* /*pointer*/, GWindow* /*parent*/)
        {
            return true;
        }
    };

    GWindow() = default;
    explicit GWindow(const char* text) : text(text ? text : "") {}
    GWindow(const char* text, const GRect& rect) : text(text ? text : ""), rect(rect) {}
    virtual ~GWindow() = default;
    GWindow(const GWindow&) = delete;
    GWindow& operator=(const GWindow&) = delete;

    virtual void SetRect(const GRect& r) { rect = r; }
    virtual void SetFont(Vantor::Font* f) { font = f; }
    virtual void SetTextScale(float scale) { textScale = scale; }
    virtual void SetImage(Vantor::Texture* texture) { image = texture; }
    virtual Vantor::Texture* GetImage() { return image; }

    // Hit test against the pointer's hot spot, typed text while acceptsText, then the children.
    // A click fires when the button is released over a widget that saw the press.
    virtual void Update(GuiCursor* pointer, GWindow* parentWindow);

    virtual void ToNormal();
    virtual void ChildNormal(GWindow* source);
    virtual void ToHover();
    virtual void ChildHover(GWindow* source);
    virtual void ToPressed();
    virtual void ChildPressed(GWindow* source);
    virtual void ToClicked();
    virtual void ChildClicked(GWindow* source);
    // Goes to the parent only: a widget's own listener hears its subtree, not itself.
    virtual void TextTyped(const std::string& typed);
    virtual void ChildText(GWindow* source, const std::string& typed);

    // Picture over the rect, text at its top-left corner, then the children.
    virtual void Render();

    void AddChild(GWindow* child) { children.Push(child); }

    void SetListener(Callback* l) { listener = l; }
    void SetText(const std::string& t) { text = t; }
    const std::string& Text() const { return text; }
    std::string& MutableText() { return text; }
    const GRect& Rect() const { return rect; }
    Vantor::Font* GetFont() const { return font; }
    float TextScale() const { return textScale; }
    int GetState() const { return state; }
    GWindow* Parent() const { return parent; }
    const Array<GWindow*>& Children() const { return children; }
    void SetAcceptsText(bool on) { acceptsText = on; }
    bool AcceptsText() const { return acceptsText; }

protected:
    Callback* listener = nullptr;
    GWindow* parent = nullptr;
    std::string text;
    GRect rect;
    bool acceptsText = false;
    Vantor::Font* font = nullptr;
    float textScale = 1.0f;
    Vantor::Texture* image = nullptr;
    int state = Normal;
    Array<GWindow*> children;
};
