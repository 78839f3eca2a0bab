#include "core/Log.h"

int main(int, char**)
{
    WriteLog("Zarnok\n");
    return 0;
}
