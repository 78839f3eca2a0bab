#pragma once

// Installs the game's answers to what the actors ask (ActorHost): the current game mode judges
// a hit, the game shakes its camera, the match's figures are in play. They are asked of the
// game singleton each time, so once the game is gone the actors see no game. Installing again
// changes nothing.
void InstallGameActorHost();
