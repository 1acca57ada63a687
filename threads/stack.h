#pragma once

// A thread's stack: bytes owned by the thread's owner, aligned so that the first frame laid
// out at its top can meet the 16-byte alignment the compiler assumes at every call.
template <unsigned Size> struct Stack {
    alignas(16) char bytes[Size];

    void* top() { return bytes + Size; }
};
