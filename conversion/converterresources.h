#pragma once

#include <QByteArray>

// Where the converter files come from: resources of the type "CUSTOM" by number. The program reads its own
// embedded resources; tests supply a converter of their own.
class ConverterResources
{
public:
    virtual ~ConverterResources() = default;
    // The whole resource; throws StepFailure when there is no resource of that number.
    virtual QByteArray LoadResData(int number) const = 0;
};

// The converter files compiled into the program, ":/CUSTOM/103" to ":/CUSTOM/106".
class EmbeddedConverterResources : public ConverterResources
{
public:
    QByteArray LoadResData(int number) const override;
};
