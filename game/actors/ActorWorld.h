#pragma once
#include "engine/math/Vector3.h"

#include <string>

class Actor;
struct Tile;
class ZarnokCharacter;

namespace Vantor
{
class Effect;
class Mesh;
class Sound;
} // namespace Vantor

// What the figures, bombs, effects and pickups ask of the rest of the game, in one place: the
// board, its render layer, the network role, the game mode and the frame clock. Every function
// is safe to call when the service behind it does not exist (a headless test, a benchmark, a
// dedicated step loop): queries answer "nothing there" and actions do nothing. Main thread only.

// The board's tile, or null off the board, on an empty cell or while no level is loaded.
Tile* BoardTile(int col, int row);
// The spawn tile of a player number, or null when there is none.
Tile* BoardSpawnTile(int index);
int BoardWidth();
int BoardLength();
bool BoardLoaded();
Vantor::Vector3 TilePosition(const Tile* tile);
// Index of the first actor on the tile with that kind code, or -1.
int FindOnTile(const Tile* tile, int kind);
bool TileHolds(const Tile* tile, int kind);
// Removes the first entry of the actor from the tile's list; null tiles are ignored.
void LeaveTile(Tile* tile, Actor* actor);
void EnterTile(Tile* tile, Actor* actor);

// The environment's pickup and block operations.
void BoardCollectPickup(Tile* tile, ZarnokCharacter* figure);
void BoardRemovePickups(Tile* tile);
void BoardKillPickup(Tile* tile, Actor* pickup);
void BoardKillBlock(Tile* tile, Actor* block);

// The environment's render layer; meshes are shown by adding them and must be hidden before
// they are released. Null meshes are ignored.
void ShowMesh(Vantor::Mesh* mesh);
void HideMesh(Vantor::Mesh* mesh);
// The effect of the material of the mesh's subset, or null.
Vantor::Effect* SubsetEffect(Vantor::Mesh* mesh, int subset);
// The parameter handle of the effect, -1 when either is missing.
int EffectParameter(Vantor::Effect* effect, const std::string& name);
void PlaySound(Vantor::Sound* sound);
bool SoundPlaying(const Vantor::Sound* sound);

// Network role of this process: a server exists (hosting), a client exists (joined).
bool IsHosting();
bool IsJoined();
bool IsNetworked();

// The current game mode's verdict on a figure caught by an explosion; the figure's own Hit when
// no mode is active. True when the victim left the round.
bool ModeCharacterHit(ZarnokCharacter* attacker, ZarnokCharacter* victim);
void ShakeGameCamera(float magnitude, int frames);
// Whether anything is drawn in this process (a headless host or a benchmark draws nothing).
bool IsPresenting();
// The frame timer's seconds, 0 without a timer.
float FrameSeconds();
