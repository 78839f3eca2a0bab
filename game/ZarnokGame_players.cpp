// Creating the players of a match: a controller for whoever plays, and the figure it drives.
#include "core/Log.h"
#include "game/ZarnokGame.h"
#include "game/actors/FigureView.h"
#include "game/actors/NetworkController.h"
#include "game/actors/SkilledAIController.h"
#include "game/actors/ZarnokAIController.h"
#include "game/actors/ZarnokCharacter.h"
#include "game/actors/ZarnokInputController.h"
#include "game/net/NetClient.h"
#include "game/net/NetServer.h"
#include "game/world/ActorMgr.h"
#include "game/world/Presentation.h"

#include <cstdlib>
#include <memory>
#include <strings.h>

// Every way of adding a player ends here. The controller must come from new and belong to one
// figure only, because RemoveCharacter later deletes both the figure and its controller.
ZarnokCharacter* ZarnokGame::AddPlayer(ZarnokController* controller, int colour, int number, bool local)
{
    ZarnokCharacter* figure = new ZarnokCharacter(colour, controller, number);
    // Nobody sees or hears a headless match: its figures go without a view.
    if (PresentationOn())
        figure->SetView(std::make_unique<FigureView>(*figure));
    // A figure driven on this machine is owned by the local peer. The server is asked first, so
    // its id wins if both a server and a client exist; with neither, the owner stays as the
    // constructor left it.
    if (local)
    {
        if (NetServer* server = NetServer::Get())
            figure->SetOwner(server->LocalPeerId());
        else if (NetClient* client = NetClient::Get())
            figure->SetOwner(client->LocalPeerId());
    }
    if (ActorMgr* actors = GetActorMgr())
        actors->Add(figure, ActorMgr::kCharacters);
    // This comes last because it tells the replay and the current mode about the figure, which by
    // then has its view, its owner and its place in the actor list.
    AddCharacter(figure);
    return figure;
}

ZarnokCharacter* ZarnokGame::AddKeyboardPlayer(int colour, bool rightHalf, int number)
{
    return AddPlayer(new ZarnokInputController(rightHalf), colour, number, true);
}

ZarnokCharacter* ZarnokGame::AddJoystickPlayer(int colour, int joystick, int number)
{
    return AddPlayer(ZarnokInputController::ForJoystick(joystick), colour, number, true);
}

ZarnokCharacter* ZarnokGame::AddComputerPlayer(int colour, int number)
{
    return AddPlayer(new ZarnokAIController(), colour, number, true);
}

ZarnokCharacter* ZarnokGame::AddSkilledComputerPlayer(int colour, int number)
{
    return AddPlayer(new SkilledAIController(settings.SkilledAiLevel()), colour, number, true);
}

ZarnokCharacter* ZarnokGame::AddRemotePlayer(int colour, int number)
{
    // Passing false leaves the owner unset here, since this machine's peer id would be wrong for a
    // figure driven from elsewhere.
    return AddPlayer(new NetworkController(), colour, number, false);
}

// Names are compared without regard to case. A name that fits no form returns nullptr, and nothing
// has been created or added by then.
ZarnokCharacter* ZarnokGame::AddPlayerByControl(const std::string& control, int colour, int number)
{
    const char* name = control.c_str();
    if (strcasecmp(name, "Left Keyboard") == 0)
        return AddKeyboardPlayer(colour, false, number);
    if (strcasecmp(name, "Right Keyboard") == 0)
        return AddKeyboardPlayer(colour, true, number);
    if (strcasecmp(name, "AI") == 0)
        return AddComputerPlayer(colour, number);
    // This compares the whole string, so "Skilled AI 2" does not stop here but goes on to the test
    // for a named level.
    if (strcasecmp(name, "Skilled AI") == 0)
        return AddSkilledComputerPlayer(colour, number);
    // "Skilled AI 1" .. "Skilled AI 3": that level whatever the settings say (replays name it so).
    if (strncasecmp(name, "Skilled AI ", 11) == 0 && name[11] >= '1' && name[11] <= '3' && name[12] == '\0')
        return AddPlayer(new SkilledAIController(name[11] - '0'), colour, number, true);
    if (strncasecmp(name, "Joystick ", 9) == 0)
    {
        char* end = nullptr;
        // The prefix is nine characters long, so for "Joystick 2" the parse starts at the "2" and
        // leaves end on the terminator.
        long index = std::strtol(name + 9, &end, 10);
        // "Joystick " without digits fails the first test, "Joystick 2x" the second and "Joystick
        // 64" the last. The range is checked while the index is still a long, so the cast to int
        // cannot cut it.
        if (end != name + 9 && *end == '\0' && index >= 0 && index < 64)
            return AddJoystickPlayer(colour, static_cast<int>(index), number);
    }
    return nullptr;
}
