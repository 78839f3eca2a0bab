// The frame's parts that belong to the menu: start-up, the lost connection, the window's close,
// the menu's update in place of play, the chat box and drawing the menu over the scene.
#include "engine/input/InputSystem.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderWindow.h"
#include "game/Scene.h"
#include "game/ZarnokGame.h"
#include "game/ZarnokMenuHost.h"
#include "game/replay/ReplaySession.h"
#include "game/rules/Scoreboard.h"

namespace
{
const int keyEscape = 1;
const int keyReturn = 28;
const int keyF1 = 59;
const int keyTab = 15;
} // namespace

#include <SDL2/SDL_timer.h>

void ZarnokGame::InitMenu()
{
    // A headless run has no GL context to build pages with; its menu stays empty on page 0.
    if (!window)
        return;
    menuHost = std::make_unique<ZarnokMenuHost>(*this);
    menu.Init(window.get(), menuHost.get());
    // A match asked for on the command line is played without the menu.
    if (!options.startMatch)
        menu.SetPage(Menu::PageMain);
}

void ZarnokGame::LeaveLostConnection()
{
    if (!session.ConnectionLost() || !IsClient() || observer.FollowsMatch())
        return;
    // A playback's host went away in the recording; nobody need be told again.
    if (window && !(replay && replay->Playing()))
        Vantor::ShowMessage("The connection to the host is lost; the match has ended.", "Zarnok",
                            Vantor::MessageIcon::Information);
    menu.PressButton(Menu::PagePause, "Exit");
    session.SetConnectionLost(false);
}

void ZarnokGame::CloseThroughMenu()
{
    // Leaves a running match as its pause page would, then asks to quit as the main menu does;
    // the next update ends the loop.
    menu.PressButton(Menu::PagePause, "Exit");
    menu.PressButton(Menu::PageMain, "Exit");
    session.SetConnectionLost(false);
}

bool ZarnokGame::UpdateMenuOrPlay()
{
    Vantor::InputSystem* input = Vantor::GetInputSystem();
    // A replay's pages and keys are the recording's, not the person's watching it.
    const bool watching = replay && replay->Playing();
    if (menu.Page() != Menu::PageNone)
    {
        if (replay)
            replay->AtPhase(kPhaseMenu);
        if (!watching)
        {
            menu.Update();
            if (menu.QuitRequested())
                return false;
            if (menu.Page() == Menu::PageMain && input && input->KeyPressed(keyEscape))
                return false;
        }
        if (IsNetworked())
            StepAndShow(false);
        return true;
    }
    StepAndShow(true);
    if (replay)
        replay->AtPhase(kPhasePlay);
    if (!watching && input && input->KeyPressed(keyEscape))
        Pause();
    return true;
}

void ZarnokGame::StepChat()
{
    Vantor::InputSystem* input = Vantor::GetInputSystem();
    if (IsNetworked() && !menu.ChatOpen() && input && input->KeyPressed(keyReturn))
        menu.OpenChat();
    menu.UpdateChat();
}

bool ZarnokGame::SceneVisible() const
{
    return menu.Page() == Menu::PageNone || state == Paused || state == Results;
}

bool ZarnokGame::KeepMenuAlive()
{
    if (!window)
        return menu.StillWaiting();
    const unsigned now = SDL_GetTicks();
    if (now - lastWaitFrame < 15)
        return menu.StillWaiting();
    lastWaitFrame = now;
    Vantor::InputSystem* input = Vantor::GetInputSystem();
    if (input)
    {
        input->Poll();
        if (input->KeyPressed(keyEscape))
            menu.GiveUp();
    }
    Vantor::RenderDevice* device = Vantor::GetRenderDevice();
    if (input && device && input->KeyPressed(keyF1))
        device->RequestScreenshot();
    if (device)
    {
        device->AttachWindow(window.get());
        FitViewToWindow();
    }
    if (window->PumpMessages())
        menu.GiveUp();
    menu.Update();
    Render();
    return menu.StillWaiting();
}

std::vector<std::vector<std::string>> ZarnokGame::ScoreTable()
{
    return ScoreCells(ScoreRows(characters, menu.ChatNames(), IsNetworked() ? settings.ClientName() : ""));
}

bool ZarnokGame::ScoreboardShown() const
{
    Vantor::InputSystem* input = Vantor::GetInputSystem();
    bool inMatch = state == Playing || state == Paused;
    return inMatch && input && input->KeyDown(keyTab) && menu.Page() == Menu::PageNone;
}
