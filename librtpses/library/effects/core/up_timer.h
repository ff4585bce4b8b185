#pragma once

#include "up_record.h"

/*
 * Tick timers. A timer belongs to one list (the process-wide one or a block's); attaching appends it,
 * each tick of its list counts it down and fires it when the count runs out. One-shot timers detach
 * after firing. No allocation: timers live in their owners.
 */

void up_Timer_Initialize();
void up_Timer_List_Initialize(UP_Timer** head, UP_Timer** tail);
void up_Timer_Construct(UP_Timer* timer);
void up_Timer_List_Construct(UP_Timer* timer, UP_Timer** head, UP_Timer** tail);
/** Ignored when `ticks` is 0; an attached timer only takes the new values. */
void up_TimerAttach(UP_Timer* timer, void (*callback)(void*), void* argument, uint8_t ticks, int32_t repeat);
void up_TimerDetach(UP_Timer* timer);
uint8_t up_TimerGetStatus(const UP_Timer* timer);
bool up_CheckTimerObjInfo();
bool up_CheckTimerObjListInfo(UP_Timer* const* head);
/** One tick of a list. */
void up_TimerListSystem(UP_Timer** head);
void up_TimerSystem();
