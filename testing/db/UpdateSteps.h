/*
 * Declares one class per structure change, all of the same shape: the constructor hands a fixed
 * number to TJXBaseUpdate, and DoUpdate carries the change itself. CreateJXUpdate turns a number
 * into the matching object, and the register functions add a run of steps that begins at 1. The
 * number therefore ties class, factory and registration together and has to agree in all three.
 * The two constants at the end set how far each program's run goes.
 */
#pragma once

// The testing module's structure update steps 1 to 39 (units bu_01 to bu_39).
// Each step's only own code is its body; the number it records is its
// Version. Tarnel registers all of them, Pellum steps 1 to 32.

#include "JXBaseUpdate.h"

#include <memory>

// The pattern for all classes below: no state of its own, a default constructor that fixes the
// number, and one override. A step can thus be created without arguments, and its number cannot
// change afterwards.
class TBaseUpdate_01 : public TJXBaseUpdate
{
public:
    // The number must match the class name's suffix and be used by no other step, since it is what
    // the step records as its version.
    TBaseUpdate_01() : TJXBaseUpdate(1) {}
    // Marked override, so a changed signature in the base class stops the build instead of leaving
    // a step that is never called.
    void DoUpdate() override;
};

class TBaseUpdate_02 : public TJXBaseUpdate
{
public:
    TBaseUpdate_02() : TJXBaseUpdate(2) {}
    void DoUpdate() override;
};

class TBaseUpdate_03 : public TJXBaseUpdate
{
public:
    TBaseUpdate_03() : TJXBaseUpdate(3) {}
    void DoUpdate() override;
};

class TBaseUpdate_04 : public TJXBaseUpdate
{
public:
    TBaseUpdate_04() : TJXBaseUpdate(4) {}
    void DoUpdate() override;
};

class TBaseUpdate_05 : public TJXBaseUpdate
{
public:
    TBaseUpdate_05() : TJXBaseUpdate(5) {}
    void DoUpdate() override;
};

class TBaseUpdate_06 : public TJXBaseUpdate
{
public:
    TBaseUpdate_06() : TJXBaseUpdate(6) {}
    void DoUpdate() override;
};

class TBaseUpdate_07 : public TJXBaseUpdate
{
public:
    TBaseUpdate_07() : TJXBaseUpdate(7) {}
    void DoUpdate() override;
};

class TBaseUpdate_08 : public TJXBaseUpdate
{
public:
    // Written as 8, not 08: a leading zero starts an octal literal in C++, and 8 is no octal
    // digit. The zero belongs to the class name only.
    TBaseUpdate_08() : TJXBaseUpdate(8) {}
    void DoUpdate() override;
};

class TBaseUpdate_09 : public TJXBaseUpdate
{
public:
    TBaseUpdate_09() : TJXBaseUpdate(9) {}
    void DoUpdate() override;
};

class TBaseUpdate_10 : public TJXBaseUpdate
{
public:
    TBaseUpdate_10() : TJXBaseUpdate(10) {}
    void DoUpdate() override;
};

class TBaseUpdate_11 : public TJXBaseUpdate
{
public:
    TBaseUpdate_11() : TJXBaseUpdate(11) {}
    void DoUpdate() override;
};

class TBaseUpdate_12 : public TJXBaseUpdate
{
public:
    TBaseUpdate_12() : TJXBaseUpdate(12) {}
    void DoUpdate() override;
};

class TBaseUpdate_13 : public TJXBaseUpdate
{
public:
    TBaseUpdate_13() : TJXBaseUpdate(13) {}
    void DoUpdate() override;
};

class TBaseUpdate_14 : public TJXBaseUpdate
{
public:
    TBaseUpdate_14() : TJXBaseUpdate(14) {}
    void DoUpdate() override;
};

class TBaseUpdate_15 : public TJXBaseUpdate
{
public:
    TBaseUpdate_15() : TJXBaseUpdate(15) {}
    void DoUpdate() override;
};

class TBaseUpdate_16 : public TJXBaseUpdate
{
public:
    TBaseUpdate_16() : TJXBaseUpdate(16) {}
    void DoUpdate() override;
};

class TBaseUpdate_17 : public TJXBaseUpdate
{
public:
    TBaseUpdate_17() : TJXBaseUpdate(17) {}
    void DoUpdate() override;
};

class TBaseUpdate_18 : public TJXBaseUpdate
{
public:
    TBaseUpdate_18() : TJXBaseUpdate(18) {}
    void DoUpdate() override;
};

class TBaseUpdate_19 : public TJXBaseUpdate
{
public:
    TBaseUpdate_19() : TJXBaseUpdate(19) {}
    void DoUpdate() override;
};

class TBaseUpdate_20 : public TJXBaseUpdate
{
public:
    TBaseUpdate_20() : TJXBaseUpdate(20) {}
    void DoUpdate() override;
};

class TBaseUpdate_21 : public TJXBaseUpdate
{
public:
    TBaseUpdate_21() : TJXBaseUpdate(21) {}
    void DoUpdate() override;
};

class TBaseUpdate_22 : public TJXBaseUpdate
{
public:
    TBaseUpdate_22() : TJXBaseUpdate(22) {}
    void DoUpdate() override;
};

class TBaseUpdate_23 : public TJXBaseUpdate
{
public:
    TBaseUpdate_23() : TJXBaseUpdate(23) {}
    void DoUpdate() override;
};

class TBaseUpdate_24 : public TJXBaseUpdate
{
public:
    TBaseUpdate_24() : TJXBaseUpdate(24) {}
    void DoUpdate() override;
};

class TBaseUpdate_25 : public TJXBaseUpdate
{
public:
    TBaseUpdate_25() : TJXBaseUpdate(25) {}
    void DoUpdate() override;
};

class TBaseUpdate_26 : public TJXBaseUpdate
{
public:
    TBaseUpdate_26() : TJXBaseUpdate(26) {}
    void DoUpdate() override;
};

class TBaseUpdate_27 : public TJXBaseUpdate
{
public:
    TBaseUpdate_27() : TJXBaseUpdate(27) {}
    void DoUpdate() override;
};

class TBaseUpdate_28 : public TJXBaseUpdate
{
public:
    TBaseUpdate_28() : TJXBaseUpdate(28) {}
    void DoUpdate() override;
};

class TBaseUpdate_29 : public TJXBaseUpdate
{
public:
    TBaseUpdate_29() : TJXBaseUpdate(29) {}
    void DoUpdate() override;
};

class TBaseUpdate_30 : public TJXBaseUpdate
{
public:
    TBaseUpdate_30() : TJXBaseUpdate(30) {}
    void DoUpdate() override;
};

class TBaseUpdate_31 : public TJXBaseUpdate
{
public:
    TBaseUpdate_31() : TJXBaseUpdate(31) {}
    void DoUpdate() override;
};

// The last step within both ranges, as PellumLastUpdate is 32.
class TBaseUpdate_32 : public TJXBaseUpdate
{
public:
    TBaseUpdate_32() : TJXBaseUpdate(32) {}
    void DoUpdate() override;
};

// From here on the steps lie above PellumLastUpdate, so only the Tarnel range covers them. A
// change that both programs need cannot be put here without raising that constant.
class TBaseUpdate_33 : public TJXBaseUpdate
{
public:
    TBaseUpdate_33() : TJXBaseUpdate(33) {}
    void DoUpdate() override;
};

class TBaseUpdate_34 : public TJXBaseUpdate
{
public:
    TBaseUpdate_34() : TJXBaseUpdate(34) {}
    void DoUpdate() override;
};

class TBaseUpdate_35 : public TJXBaseUpdate
{
public:
    TBaseUpdate_35() : TJXBaseUpdate(35) {}
    void DoUpdate() override;
};

class TBaseUpdate_36 : public TJXBaseUpdate
{
public:
    TBaseUpdate_36() : TJXBaseUpdate(36) {}
    void DoUpdate() override;
};

class TBaseUpdate_37 : public TJXBaseUpdate
{
public:
    TBaseUpdate_37() : TJXBaseUpdate(37) {}
    void DoUpdate() override;
};

class TBaseUpdate_38 : public TJXBaseUpdate
{
public:
    TBaseUpdate_38() : TJXBaseUpdate(38) {}
    void DoUpdate() override;
};

// The highest step, equal to TarnelLastUpdate. A further one needs its own class with the next
// number, a place in CreateJXUpdate and a raised constant, or it is declared but not registered.
class TBaseUpdate_39 : public TJXBaseUpdate
{
public:
    TBaseUpdate_39() : TJXBaseUpdate(39) {}
    void DoUpdate() override;
};

// The step with that number (1 to 39), or nullptr.
std::unique_ptr<TJXBaseUpdate> CreateJXUpdate(int Number);

// Registers the steps 1 to LastStep into the process's list of steps.
void RegisterJXUpdates(int LastStep);
// The testing client's steps (1 to 39) and the course import's (1 to 32).
constexpr int TarnelLastUpdate = 39;
// Has to stay within the numbers CreateJXUpdate knows, as it yields nullptr beyond them. Since a
// range starts at 1, this constant can only cut steps off at the end, not leave one out in
// between.
constexpr int PellumLastUpdate = 32;
// Takes no number, so a program picks its range by choosing the function, and the limit stays in
// one place.
void RegisterTarnelUpdates();
// The shorter counterpart for the course import; steps 33 to 39 are not part of its range.
void RegisterPellumUpdates();
