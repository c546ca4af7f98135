// The network transport the engine's HTTP client runs on, and the start of
// the updater program the update check downloads. Connections are plain
// TCP to an IPv4 address; every wait is bounded by the caller's limit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace DaDor {

// The host (dotted IPv4 or a name) to its first IPv4 address, host byte
// order: 0 and the address, -1 when there is none.
int Net_ResolveIpv4(const std::string& host, uint32_t* address);
// A connection handle (0 or more), or -1 when refused or not made within
// timeoutMs.
int Net_Connect(uint32_t address, int port, int timeoutMs);
// 0 when every byte went out, -1 when the connection failed or stalled.
int Net_Send(int connection, const void* data, size_t size, int timeoutMs);
// Bytes received (1 or more), 0 when the peer closed the connection, -1 on
// an error, -2 when nothing arrived within timeoutMs.
long Net_Receive(int connection, void* out, size_t size, int timeoutMs);
void Net_Close(int connection);

// A Yes/No question box (Shift-JIS title and text); true for Yes. Without a
// display the question is one stderr line and the answer is No.
bool Net_AskYesNo(const std::string& titleSjis, const std::string& textSjis);

// Starts the program at `programSjis` (an engine path) with `folderSjis` as
// its current folder: no arguments, no shell, not waited for. A regular
// file without its owner's execute bit (a downloaded one) gets it. True
// when the process was created.
bool Net_StartProgram(const std::string& programSjis, const std::string& folderSjis);
// Test hook: replaces the start of the program (empty restores the real one).
using NetProgramStarter = std::function<bool(const std::string& programSjis, const std::string& folderSjis)>;
void Net_SetProgramStarter(NetProgramStarter starter);

}  // namespace DaDor
