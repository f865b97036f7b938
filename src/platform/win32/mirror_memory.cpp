// The audio ring's double mapping on Windows: one page-file-backed section of R bytes mapped
// at two adjacent address ranges, so that byte i is visible at view + i and at view + R + i.
#include "platform/win32/win32_services.h"

#include <windows.h>

// The placeholder flags of VirtualAlloc2, VirtualFree and MapViewOfFile3, where the system
// headers predate them.
#ifndef MEM_RESERVE_PLACEHOLDER
#define MEM_RESERVE_PLACEHOLDER 0x00040000
#endif
#ifndef MEM_REPLACE_PLACEHOLDER
#define MEM_REPLACE_PLACEHOLDER 0x00004000
#endif
#ifndef MEM_PRESERVE_PLACEHOLDER
#define MEM_PRESERVE_PLACEHOLDER 0x00000002
#endif

namespace {

// VirtualAlloc2 and MapViewOfFile3 exist from Windows 10 1803 on; looked up at run time so that
// the program still starts on older systems (and under Wine, which lacks the placeholder flags).
using VirtualAlloc2Function = PVOID(WINAPI*)(HANDLE, PVOID, SIZE_T, ULONG, ULONG, MEM_EXTENDED_PARAMETER*, ULONG);
using MapViewOfFile3Function = PVOID(WINAPI*)(HANDLE, HANDLE, PVOID, ULONG64, SIZE_T, ULONG, ULONG,
                                              MEM_EXTENDED_PARAMETER*, ULONG);

template <typename Function>
Function systemFunction(const char* name)
{
    HMODULE kernelBase = GetModuleHandleW(L"kernelbase.dll");
    if (!kernelBase) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(kernelBase, name)));
}

HANDLE newSection(uint32_t size)
{
    return CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, nullptr);
}

bool granular(uint32_t size)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return size != 0 && size % info.dwAllocationGranularity == 0;
}

} // namespace

uint8_t* mapMirroredWithPlaceholders(uint32_t size)
{
    static const auto virtualAlloc2 = systemFunction<VirtualAlloc2Function>("VirtualAlloc2");
    static const auto mapViewOfFile3 = systemFunction<MapViewOfFile3Function>("MapViewOfFile3");
    if (!virtualAlloc2 || !mapViewOfFile3 || !granular(size)) return nullptr;

    // One placeholder of 2R, split into two of R; each is then replaced by a view. Nothing else
    // can be mapped into a placeholder, so no other thread can take the range meanwhile.
    auto* base = static_cast<uint8_t*>(virtualAlloc2(nullptr, nullptr, SIZE_T(size) * 2,
                                                     MEM_RESERVE | MEM_RESERVE_PLACEHOLDER, PAGE_NOACCESS, nullptr, 0));
    if (!base) return nullptr;
    if (!VirtualFree(base, size, MEM_RELEASE | MEM_PRESERVE_PLACEHOLDER)) {
        VirtualFree(base, 0, MEM_RELEASE);
        return nullptr;
    }
    HANDLE section = newSection(size);
    void* first = section ? mapViewOfFile3(section, nullptr, base, 0, size, MEM_REPLACE_PLACEHOLDER,
                                           PAGE_READWRITE, nullptr, 0)
                          : nullptr;
    void* second = first ? mapViewOfFile3(section, nullptr, base + size, 0, size, MEM_REPLACE_PLACEHOLDER,
                                          PAGE_READWRITE, nullptr, 0)
                         : nullptr;
    // The views keep the section alive.
    if (section) CloseHandle(section);
    if (second) return base;
    if (first) UnmapViewOfFile(first);
    else VirtualFree(base, 0, MEM_RELEASE);
    VirtualFree(base + size, 0, MEM_RELEASE);
    return nullptr;
}

uint8_t* mapMirroredByAddress(uint32_t size)
{
    if (!granular(size)) return nullptr;
    HANDLE section = newSection(size);
    if (!section) return nullptr;
    uint8_t* mapped = nullptr;
    // Between freeing the reservation and mapping the views another thread may take part of the
    // range; then a new range is found. A few attempts are plenty: the window is a few
    // instructions long.
    for (int attempt = 0; attempt < 16 && !mapped; ++attempt) {
        auto* base = static_cast<uint8_t*>(VirtualAlloc(nullptr, SIZE_T(size) * 2, MEM_RESERVE, PAGE_NOACCESS));
        if (!base) break;
        VirtualFree(base, 0, MEM_RELEASE);
        void* first = MapViewOfFileEx(section, FILE_MAP_ALL_ACCESS, 0, 0, size, base);
        if (!first) continue;
        if (MapViewOfFileEx(section, FILE_MAP_ALL_ACCESS, 0, 0, size, base + size)) {
            mapped = base;
        } else {
            UnmapViewOfFile(first);
        }
    }
    CloseHandle(section);
    return mapped;
}

void unmapMirrored(uint8_t* view, uint32_t size)
{
    UnmapViewOfFile(view);
    UnmapViewOfFile(view + size);
}

namespace {

uint8_t* mapMirrored(uint32_t size)
{
    if (uint8_t* view = mapMirroredWithPlaceholders(size)) return view;
    return mapMirroredByAddress(size);
}

} // namespace

extern const MirrorMemoryOps win32MirrorMemory = {mapMirrored, unmapMirrored};
