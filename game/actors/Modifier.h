#pragma once

class ZarnokCharacter;

// A timed effect a figure carries. Each subclass's constructor appends the modifier to its
// carrier's list; the carrier owns it, advances it once per game step and deletes it when
// Update returns false.
class Modifier
{
public:
    explicit Modifier(ZarnokCharacter* carrier) : character(carrier) {}
    virtual ~Modifier() = default;
    Modifier(const Modifier&) = delete;
    Modifier& operator=(const Modifier&) = delete;

    // -1 here; the pickups' modifiers answer 0 snail, 1 shield, 2 disease, 3 reverse, 4 speed.
    virtual int Kind() const { return -1; }
    // False once the modifier has run out.
    virtual bool Update() = 0;

    // The carrier, not owned.
    ZarnokCharacter* character = nullptr;
};
