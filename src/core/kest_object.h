#pragma once

// Base of the engine's plain heap objects, which carry no reference count.
class KestObject {
public:
    KestObject() = default;
    virtual ~KestObject() = default;
};
