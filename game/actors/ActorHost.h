#pragma once

class ZarnokCharacter;

// What the figures, bombs and computer players ask of the match above them: the game mode's
// verdict on a hit, the camera shake and the figures in play. The game installs one; without
// it (a test, a tool) a hit is judged by the figure itself, nothing shakes and no figure is in
// play. Main thread only.
class ActorHost
{
public:
    virtual ~ActorHost() = default;
    // True when the victim left the round.
    virtual bool CharacterHit(ZarnokCharacter* attacker, ZarnokCharacter* victim) = 0;
    virtual void ShakeCamera(float magnitude, int frames) = 0;
    // The match's figures in creation order.
    virtual int FigureCount() const = 0;
    virtual ZarnokCharacter* Figure(int index) const = 0;
};

// The installed host (not owned), or null; installing null removes it.
void SetActorHost(ActorHost* host);
ActorHost* GetActorHost();
