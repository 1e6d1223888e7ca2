// TObject: the common root of the program's polymorphic classes.
//
// Contract:
//  1. Events pass their sender as `TObject*`; a class that raises events derives from TObject.
//  2. Deleting through a `TObject*` is safe (virtual destructor).
//  3. No state, no thread affinity of its own: the derived class states both.
#pragma once

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;
    virtual ~TObject() = default;
};
