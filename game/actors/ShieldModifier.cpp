/*
 * Counts a shield's life down once per Update while varying its alpha and turning its shells in
 * opposite directions.
 */
#include "game/actors/ShieldModifier.h"

#include "game/actors/ActorViews.h"
#include "game/actors/ZarnokCharacter.h"
#include "game/world/Presentation.h"

#include <cstdlib>

ShieldModifier::ShieldModifier(ZarnokCharacter* figure) : Modifier(figure)
{
    for (int i = 0; i < 3; ++i)
        colour[i] = figure->colour[i];
    figure->AddModifier(this);
    if (PresentationOn())
        view = std::make_unique<ShieldView>(*this);
}

ShieldModifier::~ShieldModifier() = default;

bool ShieldModifier::Update()
{
    --duration;
    --flickerTicks;
    if (flickerTicks < 1)
    {
        flickerTicks = 10;
        // The remainder is 0 to 999, so alpha lies between 0.5 and 0.9995; a remainder of 500
        // gives 0.75.
        alpha = static_cast<float>(std::rand() % 1000) / 2000.0f + 0.5f;
    }
    innerYaw += 0.1f;
    outerYaw -= 0.13f;
    if (view)
        view->Follow(character->Position(), innerYaw, outerYaw);
    return duration > 0;
}
