/*
 * Keeps timers in doubly linked lists and counts them down one step per list tick. Constructing a
 * timer binds it to a list without adding it; attaching links it at the tail, and detaching
 * unlinks it but keeps the binding, so it can be attached again. A timer must be constructed
 * before it is attached.
 */
#include "up_timer.h"

namespace {
UP_Timer* g_head = nullptr;
UP_Timer* g_tail = nullptr;
}  // namespace

void up_Timer_Initialize() {
    up_Timer_List_Initialize(&g_head, &g_tail);
}

void up_Timer_List_Initialize(UP_Timer** head, UP_Timer** tail) {
    *head = nullptr;
    *tail = nullptr;
}

void up_Timer_Construct(UP_Timer* timer) {
    up_Timer_List_Construct(timer, &g_head, &g_tail);
}

// Must not be used on an attached timer: the reset clears its links while its neighbours still
// point to it.
void up_Timer_List_Construct(UP_Timer* timer, UP_Timer** head, UP_Timer** tail) {
    *timer = UP_Timer{};
    timer->head = head;
    timer->tail = tail;
}

void up_TimerAttach(UP_Timer* timer, void (*callback)(void*), void* argument, uint8_t ticks, int32_t repeat) {
    // A zero countdown would wrap to 255 on its first decrement.
    if (ticks == 0) {
        return;
    }
    timer->period = ticks;
    timer->countdown = ticks;
    timer->callback = callback;
    timer->argument = argument;
    timer->repeat = repeat;
    // A timer already in the list keeps its place; linking it twice would break the chain.
    if (timer->state != UP_TIMER_ATTACHED) {
        timer->prev = *timer->tail;
        timer->next = nullptr;
        if (*timer->tail != nullptr) {
            (*timer->tail)->next = timer;
        } else {
            *timer->head = timer;
        }
        *timer->tail = timer;
    }
    timer->state = UP_TIMER_ATTACHED;
}

void up_TimerDetach(UP_Timer* timer) {
    if (timer->state != UP_TIMER_ATTACHED) {
        return;
    }
    if (timer->prev != nullptr) {
        timer->prev->next = timer->next;
    } else {
        *timer->head = timer->next;
    }
    if (timer->next != nullptr) {
        timer->next->prev = timer->prev;
    } else {
        *timer->tail = timer->prev;
    }
    timer->prev = nullptr;
    timer->next = nullptr;
    timer->state = 0;
}

uint8_t up_TimerGetStatus(const UP_Timer* timer) {
    return timer->state;
}

bool up_CheckTimerObjInfo() {
    return up_CheckTimerObjListInfo(&g_head);
}

bool up_CheckTimerObjListInfo(UP_Timer* const* head) {
    return *head != nullptr;
}

void up_TimerListSystem(UP_Timer** head) {
    UP_Timer* timer = *head;
    while (timer != nullptr) {
        UP_Timer* next = timer->next;
        if (--timer->countdown == 0) {
            // Reloaded before the callback, so that a new countdown set there through
            // up_TimerAttach survives.
            timer->countdown = timer->period;
            if (timer->callback != nullptr) {
                timer->callback(timer->argument);
            }
            // The successor is taken after the callback, which may have detached it: a detached
            // neighbour cannot end the walk.
            if (timer->state == UP_TIMER_ATTACHED) {
                next = timer->next;
            }
            // Read after the callback, so a one-shot timer re-armed there with a nonzero repeat
            // stays attached.
            if (timer->repeat == 0) {
                up_TimerDetach(timer);
            }
        }
        timer = next;
    }
}

void up_TimerSystem() {
    up_TimerListSystem(&g_head);
}
