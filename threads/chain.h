#pragma once

// The link an object carries to wait in one queue. Every queue operation that takes an
// object out clears it, so a link that points on always stands in some queue.
class Chain {
public:
    Chain* next = nullptr;
};
