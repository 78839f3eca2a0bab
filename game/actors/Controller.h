#pragma once

class Character;

// What drives a character. The game deletes a controller together with its character.
class Controller
{
public:
    virtual ~Controller() = default;
    // Called by the character's Update before its Move, once per game step while it is alive.
    virtual void Update(Character* character) = 0;
};
