/*
 * Stands in for the game behind the menu. Queries answer from public fields, while most commands
 * append a line of text to calls, so the order in which the menu talks to its host can be compared
 * as a list of strings. Some commands also write the fields, so a later query sees their effect:
 * after a successful Host, IsHosting answers true until CloseNetwork. A test sets the fields,
 * empties the log with Take, acts on the menu and then compares the next Take.
 */
#pragma once
// A MenuHost that records every call as one line ("LoadLevel classic") and answers from fields
// the test sets. Page changes the game would make (EndMatch shows page 1) are left to the test.
#include "core/IniFile.h"
#include "game/gui/MenuHost.h"

#include <functional>
#include <string>
#include <vector>

class FakeMenuHost : public MenuHost
{
public:
    IniFile& Settings() override { return settings; }
    int RoundsPerMap() const override { return rounds; }
    int TimeLimit() const override { return minutes; }
    bool AiCanWin() const override { return aiCanWin; }
    bool AiInStats() const override { return aiInStats; }
    // The assignment inside to_string stores the value and logs it in one go: SetRoundsPerMap(1)
    // records "SetRoundsPerMap 1", and RoundsPerMap() answers 1 from then on.
    void SetRoundsPerMap(int n) override { Note("SetRoundsPerMap " + std::to_string(rounds = n)); }
    void SetTimeLimit(int n) override { Note("SetTimeLimit " + std::to_string(minutes = n)); }
    // The inner parentheses matter: without them the field would be assigned the chosen string
    // literal, a non-null pointer, and so would become true for either value.
    void SetAiCanWin(bool on) override { Note(std::string("SetAiCanWin ") + ((aiCanWin = on) ? "1" : "0")); }
    void SetAiInStats(bool on) override
    {
        Note(std::string("SetAiInStats ") + ((aiInStats = on) ? "1" : "0"));
    }
    void SetServerName(const std::string& n) override { Note("SetServerName " + (serverName = n)); }
    void SetClientName(const std::string& n) override { Note("SetClientName " + (clientName = n)); }

    int ModeCount() const override { return static_cast<int>(modes.size()); }
    // The index is not checked; it must lie in 0 to ModeCount() - 1.
    std::string ModeName(int i) const override { return modes[i]; }
    int CurrentMode() const override { return mode; }
    // Logs the mode's name rather than its index: SelectMode(0) records "SelectMode Tag Team" and
    // leaves mode at 0.
    void SelectMode(int i) override { Note("SelectMode " + modes[mode = i]); }

    void StartMatch() override { Note("StartMatch"); }
    void NextRound(bool net) override { Note(net ? "NextRound 1" : "NextRound 0"); }
    void RequestResume(bool net) override { Note(net ? "RequestResume 1" : "RequestResume 0"); }
    void EndMatch() override { Note("EndMatch"); }
    std::string SaveReplay() override
    {
        Note("SaveReplay");
        return savedLine;
    }
    bool LoadLevel(const std::string& name) override
    {
        // Recorded before the answer is given, so an attempt that fails shows up in the log too.
        Note("LoadLevel " + name);
        return levelLoads;
    }
    void AddKeyboardPlayer(int colour, bool right, int number) override
    {
        Note("AddKeyboardPlayer " + std::to_string(colour) + (right ? " right " : " left ") +
             std::to_string(number));
        ++characters;
    }
    void AddJoystickPlayer(int colour, int joystick, int number) override
    {
        Note("AddJoystickPlayer " + std::to_string(colour) + " " + std::to_string(joystick) + " " +
             std::to_string(number));
        ++characters;
    }
    void AddSkilledComputerPlayer(int colour, int number) override
    {
        Note("AddSkilledComputerPlayer " + std::to_string(colour) + " " + std::to_string(number));
    }
    void AddComputerPlayer(int colour, int number) override
    {
        Note("AddComputerPlayer " + std::to_string(colour) + " " + std::to_string(number));
        ++characters;
    }
    int CharacterCount() const override { return characters; }
    std::string ResultsText() override { return results; }

    int JoystickCount() const override { return joysticks; }
    // Judges by width and depth alone; the height is ignored. With the default limit, 1280 wide at
    // 32 bits passes and 1281 does not.
    bool DisplayModeSupported(int width, int, int bits) const override
    {
        return bits == 32 && width <= largestWidth;
    }
    // Keeps only the red part, which is enough as long as the menu asks for greys. Leaves no line
    // in the log.
    void SetClearColour(float r, float, float, float) override { clearGrey = r; }

    bool IsHosting() const override { return hosting; }
    bool IsClient() const override { return client; }
    void SendLeave() override { Note("SendLeave"); }
    void SendChat(const std::string& text) override { Note("SendChat " + text); }
    void ProbeReachability() override { Note("ProbeReachability"); }
    std::string Reachability() override { return reachability; }
    bool Host(const std::string& name) override
    {
        Note("Host " + name);
        // A failed Host also clears the flag, so IsHosting agrees with the last result.
        hosting = hostWorks;
        return hostWorks;
    }
    bool Join(const std::string& address) override
    {
        // Logged before the wait, so a join that is given up still shows as one "Join" line.
        // Giving up returns early, leaving client as it was and joinWorks unread.
        Note("Join " + address);
        // What the window does meanwhile (a click on "Back", Escape).
        if (whileJoining && !whileJoining())
            return false;
        client = joinWorks;
        return joinWorks;
    }
    void CloseNetwork() override
    {
        Note("CloseNetwork");
        hosting = client = false;
    }
    void RegisterWithMaster(const std::string& name, int players) override
    {
        Note("RegisterWithMaster " + name + " " + std::to_string(players));
    }
    void LeaveMaster() override { Note("LeaveMaster"); }
    void RequestJoin(const std::string& address) override { Note("RequestJoin " + address); }
    // Appends to found without emptying it first; clearing old entries is up to the caller.
    void SearchLan(Array<Vantor::ServerInfo>& found) override
    {
        Note("SearchLan");
        for (const Vantor::ServerInfo& s : lan)
            found.Push(s);
    }
    bool ListServers(Array<Vantor::ServerInfo>& found) override
    {
        Note("ListServers");
        for (const Vantor::ServerInfo& s : internet)
            found.Push(s);
        // The entries are handed over even when this is false, so a test for a silent master
        // server has to leave internet empty as well.
        return masterAnswers;
    }

    // Hands over the lines recorded so far and leaves the log empty, so the next Take holds only
    // what happened in between.
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
    void Note(const std::string& call) { calls.push_back(call); }

    IniFile settings;
    std::vector<std::string> calls;
    std::string savedLine = "Replay saved as replays/saved/match.replay";
    std::vector<std::string> modes{"Tag Team", "Deathmatch"};
    std::vector<Vantor::ServerInfo> lan;
    std::vector<Vantor::ServerInfo> internet;
    std::string results = "Winner : Yellow";
    std::string serverName;
    std::string reachability;
    std::string clientName;
    // Index into modes, so the fake starts out in "Deathmatch".
    int mode = 1;
    int rounds = 3;
    int minutes = 10;
    bool aiCanWin = true;
    bool aiInStats = true;
    int joysticks = 0;
    int largestWidth = 1280;
    // Only ever grows here; a test that starts two matches has to set it back to 0 itself.
    int characters = 0;
    // Starts at a value that is no valid grey, so a menu that never sets the colour cannot pass a
    // check for 0.
    float clearGrey = -1.0f;
    bool hosting = false;
    bool client = false;
    bool hostWorks = true;
    bool joinWorks = true;
    bool levelLoads = true;
    bool masterAnswers = true;
    // Called once while a join waits; false when the menu gave up.
    std::function<bool()> whileJoining;
};
