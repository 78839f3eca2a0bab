#pragma once

// Loads the models, skeleton, animations and sounds of the figures, bombs, explosions, pickups
// and their effects into the engine's caches, once at start. Every actor made later then gets a
// copy of a cached model instead of the cache's own instance, and nothing is read from disk in
// the middle of a round. What is missing is logged by the caches and left out. Only where the
// match is shown: a headless run reads none of it. Main thread, with the GL context current when
// there is one.
void PreloadActorResources();
