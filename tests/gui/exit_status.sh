#!/bin/sh
# Runs the program VELTRANO_GUI_WRAPPED with the driver's arguments and environment and writes its exit
# status to VELTRANO_GUI_STATUS_FILE, so that a window test can judge how the program ended.
"$VELTRANO_GUI_WRAPPED" "$@"
status=$?
echo "$status" > "$VELTRANO_GUI_STATUS_FILE"
exit "$status"
