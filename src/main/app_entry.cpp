#include "main/app_entry.h"

#include "model/project.h"
#include "ui/ui_font.h"

#include <QLabel>
#include <QMainWindow>

int kvqStart(QMainWindow* window, KvqWindowChannel channel)
{
    auto* label = new QLabel(kvq::Project::demo().name, window);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(kvq::uiFont(18, 700));
    window->setCentralWidget(label);
    if (channel.invoke)
        channel.invoke(channel.context, "setTitle", "KVQTessaly");
    return 0;
}
