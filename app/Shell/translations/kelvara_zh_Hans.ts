<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>Shell</name>
    <message>
        <source>About Kelvara</source>
        <translation>关于 Kelvara</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>设置…</translation>
    </message>
    <message>
        <source>Import Video...</source>
        <translation>导入视频...</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>导出…</translation>
    </message>
    <message>
        <source>File</source>
        <translation>文件</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>编辑</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Follow System</source>
        <translation>跟随系统</translation>
    </message>
    <message>
        <source>Your clips are ready.</source>
        <translation>你的剪辑已准备就绪。</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
</context>
<context>
    <name>AccountFooter</name>
    <message>
        <source>Account &amp; Credits</source>
        <translation>账户与点数</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Credits</source>
        <translation>点数</translation>
    </message>
    <message>
        <source>+ Add</source>
        <translation>+ 添加</translation>
    </message>
    <message>
        <source>Buy credits</source>
        <translation>购买点数</translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>登录</translation>
    </message>
</context>
<context>
    <name>AboutView</name>
    <message>
        <source>AI-powered short-form cuts from your long videos.</source>
        <translation>AI 为你的长视频剪出短视频。</translation>
    </message>
</context>
<context>
    <name>SettingsView</name>
    <message>
        <source>General</source>
        <translation>通用</translation>
    </message>
    <message>
        <source>Storage</source>
        <translation>存储</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>账户</translation>
    </message>
    <message>
        <source>Credits</source>
        <translation>点数</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>OnboardingFlow</name>
    <message>
        <source>Back</source>
        <translation>返回</translation>
    </message>
</context>
<context>
    <name>kelvara::OnboardingModel</name>
    <message>
        <source>Step %1 of %2</source>
        <translation>第 %1 步，共 %2 步</translation>
    </message>
    <message>
        <source>Up to 10 vertical clips</source>
        <translation>最多 10 个竖屏片段</translation>
    </message>
    <message>
        <source>Kelvara scans your long video for the strongest moments and cuts them into ready-to-post 9:16 shorts.</source>
        <translation>Kelvara 会在你的长视频中找出最精彩的时刻，并剪成可直接发布的 9:16 短视频。</translation>
    </message>
    <message>
        <source>Taglines and captions baked in</source>
        <translation>自带标语和字幕</translation>
    </message>
    <message>
        <source>Every clip gets an attention-grabbing tagline and on-brand captions — no extra editing pass.</source>
        <translation>每个片段都配有吸睛的标语和符合品牌风格的字幕——无需额外剪辑。</translation>
    </message>
    <message>
        <source>TikTok, Reels &amp; Shorts ready</source>
        <translation>适配 TikTok、Reels 和 Shorts</translation>
    </message>
    <message>
        <source>Export in the right aspect ratio and format for every short-form platform.</source>
        <translation>按各短视频平台所需的画面比例和格式导出。</translation>
    </message>
    <message>
        <source>Import a video</source>
        <translation>导入视频</translation>
    </message>
    <message>
        <source>Drag a long video into Kelvara, or pick one from your library to get started.</source>
        <translation>把长视频拖进 Kelvara，或从资料库中选择一个即可开始。</translation>
    </message>
    <message>
        <source>Hit Analyze</source>
        <translation>点击“Analyze”</translation>
    </message>
    <message>
        <source>When you run your first analysis you’ll sign in, and your %1 free credits kick in automatically.</source>
        <translation>首次分析时登录，你的 %1 个免费点数会自动生效。</translation>
    </message>
    <message>
        <source>Review and export</source>
        <translation>检查并导出</translation>
    </message>
    <message>
        <source>Tune the suggested clips, then export the ones you love. That’s the whole loop.</source>
        <translation>调整推荐的片段，然后导出你喜欢的。就是这么简单。</translation>
    </message>
    <message>
        <source>Quality comes from the model. </source>
        <translation>质量来自模型。</translation>
    </message>
    <message>
        <source>Kelvara sends only the transcript text to a large language model that reads the whole video and picks the moments worth clipping.</source>
        <translation>Kelvara 只把转录文本发送给大型语言模型，由它通读整个视频并挑出值得剪辑的时刻。</translation>
    </message>
    <message>
        <source>You’ll start with %1 free credits.</source>
        <translation>你将获得 %1 个免费点数。</translation>
    </message>
</context>
<context>
    <name>SidebarView</name>
    <message>
        <source>New Import</source>
        <translation>新建导入</translation>
    </message>
    <message>
        <source>LIBRARY</source>
        <translation>资料库</translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>Delete Video?</source>
        <translation>删除视频？</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Couldn’t delete this video</source>
        <translation>无法删除此视频</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>好</translation>
    </message>
    <message>
        <source>Already in library</source>
        <translation>已在资料库中</translation>
    </message>
    <message>
        <source>This will permanently delete "%1" and all associated artifacts, candidates, and processing data.</source>
        <translation>这将永久删除"%1"及其所有相关产物、候选片段和处理数据。</translation>
    </message>
</context>
<context>
    <name>SearchField</name>
    <message>
        <source>Filter library</source>
        <translation>筛选资料库</translation>
    </message>
</context>
<context>
    <name>SidebarToggleButton</name>
    <message>
        <source>Toggle Sidebar</source>
        <translation>切换边栏</translation>
    </message>
</context>
<context>
    <name>SidebarMenu</name>
    <message>
        <source>Re-analyze…</source>
        <translation>重新分析…</translation>
    </message>
    <message>
        <source>Restyle…</source>
        <translation>更改样式…</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
</context>
</TS>
