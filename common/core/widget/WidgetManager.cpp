/*
 * Defines the single constant view-state cell that the panel widgets point to.
 */
#include "WidgetManager.h"

namespace VELTRANO {

const QL_VIEW_STATE WidgetManager::vsShow = QL_VIEW_STATE_SHOW;

}  // namespace VELTRANO
