/*
 * Fills a record with borrowed list pointers and entry counts, so the lists must outlive the
 * record; a partial entry at a list's end isn't counted.
 */
#include "up_record.h"

void up_MakeConstPrm(UP_ConstPrm* record, size_t bytes1, const UP_CoefInit* list1, size_t bytes2,
                     const UP_AdrsInit* list2, size_t bytes3, const UP_LfoInit* list3, size_t bytes4,
                     const void* list4) {
    record->coefCount = bytes1 / 4;
    record->coef = list1;
    record->adrsCount = bytes2 / 8;
    record->adrs = list2;
    record->lfoCount = bytes3 / 6;
    record->lfo = list3;
    record->otherCount = bytes4 / 8;
    record->other = list4;
}
