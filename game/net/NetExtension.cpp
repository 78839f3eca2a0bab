/*
 * Keeps a peer's list of net objects, routes incoming messages to them, and builds or carries out
 * create messages. The list and the objects' home pointers change together, so that an object can
 * leave the list when it is destroyed. Create messages name a class by its index in a process-wide
 * registry, so peers have to register their classes in the same order.
 */
#include "game/net/NetExtension.h"

#include "core/Log.h"
#include "game/net/NetObject.h"

namespace
{
Array<NetObjectFactory>& Classes()
{
    static Array<NetObjectFactory> classes;
    return classes;
}
} // namespace

NetExtension::~NetExtension()
{
    for (NetObject* object : objects)
        if (object->home == this)
            object->home = nullptr;
}

int NetExtension::Register(NetObject* object, bool keep, bool announce)
{
    int index = objects.Find(object);
    if (index < 0)
    {
        // Leaving the old peer comes first, since its Unregister clears home, which is then set to
        // this peer.
        if (object->home && object->home != this)
            object->home->Unregister(object);
        index = objects.Push(object);
        object->home = this;
    }
    object->SetKeep(keep);
    object->SetAnnounce(announce);
    return index;
}

void NetExtension::Unregister(NetObject* object)
{
    if (objects.Remove(object) && object->home == this)
        object->home = nullptr;
}

void NetExtension::UnregisterAll()
{
    for (NetObject* object : objects)
        if (object->home == this)
            object->home = nullptr;
    objects = Array<NetObject*>();
}

void NetExtension::Dispatch(int32_t netId, const uint8_t* bytes, size_t length, int32_t audience)
{
    // -1 is the id of objects still waiting for one, so a search for it could hit any of them.
    NetObject* object = netId == -1 ? nullptr : FindObject(netId);
    if (!object)
    {
        WriteLog("%s: dropped message for unknown net id %d\n", Who(), netId);
        return;
    }
    // The flag lives on this stack frame and the object's destructor clears it; once it is false,
    // no member of the object may be touched.
    bool alive = true;
    bool wasEnabled = object->sendEnabled;
    object->dispatchAlive = &alive;
    object->sendEnabled = false;
    object->HandleMessage(bytes, length, audience);
    // The handler may have destroyed the object (a bomb that goes off, say).
    if (alive)
    {
        // Cleared before alive goes out of scope, or a later destructor would write through a
        // dangling pointer.
        object->dispatchAlive = nullptr;
        object->sendEnabled = wasEnabled;
    }
}

NetObject* NetExtension::FindObject(int32_t netId) const
{
    for (NetObject* object : objects)
        if (object->netId == netId)
            return object;
    return nullptr;
}

int NetExtension::RegisterClass(NetObjectFactory factory)
{
    return Classes().Push(factory);
}

NetObjectFactory NetExtension::FindClass(int32_t classIndex)
{
    if (classIndex < 0 || classIndex >= Classes().count)
        return nullptr;
    return Classes()[classIndex];
}

void NetExtension::ClearClasses()
{
    Classes() = Array<NetObjectFactory>();
}

std::vector<uint8_t> NetExtension::MakeCreateMessage(NetObject* object, int32_t owner, int32_t requester,
                                                     int32_t netId, int32_t pendingIndex)
{
    int size = object->GetCreateDataSize();
    if (size < 0)
    {
        WriteLog("%s: object %d reports creation data of %d bytes; sending none\n", Who(), object->netId,
                 size);
        size = 0;
    }
    std::vector<uint8_t> data(static_cast<size_t>(size));
    if (size > 0)
        object->WriteCreateData(data.data());
    const NetClassInfo* info = object->GetClassInfo();
    CreateRecord record;
    record.owner = owner;
    record.requester = requester;
    record.classIndex = info ? info->classIndex : -1;
    record.netId = netId;
    record.pendingIndex = pendingIndex;
    record.keep = object->keep;
    // The record only borrows the bytes, so data must live until BuildCreateMessage has run.
    record.data = data.data();
    record.dataSize = data.size();
    return BuildCreateMessage(record);
}

void NetExtension::CreateFromRecord(const CreateRecord& record)
{
    NetObjectFactory factory = FindClass(record.classIndex);
    if (!factory)
    {
        WriteLog("%s: cannot create object %d: no class %d\n", Who(), record.netId, record.classIndex);
        return;
    }
    NetObject* object = factory(record.owner, record.netId, record.dataSize, record.data);
    // The qualified call skips the overrides: the id came with the record, and nothing is to be
    // announced.
    if (object)
        NetExtension::Register(object, record.keep, false);
}
