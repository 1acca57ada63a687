#pragma once

// The link an object carries to wait in one queue; it has no meaning while in none.
class Chain {
public:
    Chain* next;
};
