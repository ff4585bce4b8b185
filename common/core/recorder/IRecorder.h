/*
 * Joins the recorder's two interfaces into one abstract type. Construction, copying and moving are
 * protected, so code that holds an IRecorder cannot slice it by copying.
 */
#pragma once

#include "RecorderDataSource.h"
#include "RecorderDelegate.h"

namespace VELTRANO {

/** The recorder's read and write sides together. */
class IRecorder : public RecorderDataSource, public RecorderDelegate {
public:
    ~IRecorder() override = default;

protected:
    IRecorder() = default;
    IRecorder(const IRecorder&) = default;
    IRecorder& operator=(const IRecorder&) = default;
    IRecorder(IRecorder&&) = default;
    IRecorder& operator=(IRecorder&&) = default;
};

}  // namespace VELTRANO
