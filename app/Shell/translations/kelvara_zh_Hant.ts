<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>Shell</name>
    <message>
        <source>About Kelvara</source>
        <translation>關於 Kelvara</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>設定…</translation>
    </message>
    <message>
        <source>Import Video...</source>
        <translation>匯入影片...</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>匯出…</translation>
    </message>
    <message>
        <source>File</source>
        <translation>檔案</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>編輯</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>說明</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>結束</translation>
    </message>
    <message>
        <source>Follow System</source>
        <translation>跟隨系統</translation>
    </message>
    <message>
        <source>Your clips are ready.</source>
        <translation>你的剪輯已準備就緒。</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>設定</translation>
    </message>
</context>
<context>
    <name>AccountFooter</name>
    <message>
        <source>Account &amp; Credits</source>
        <translation>帳號與點數</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>Credits</source>
        <translation>點數</translation>
    </message>
    <message>
        <source>+ Add</source>
        <translation>+ 新增</translation>
    </message>
    <message>
        <source>Buy credits</source>
        <translation>購買點數</translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>登入</translation>
    </message>
</context>
<context>
    <name>AboutView</name>
    <message>
        <source>AI-powered short-form cuts from your long videos.</source>
        <translation>AI 為你的長影片剪出短影片。</translation>
    </message>
</context>
<context>
    <name>SettingsView</name>
    <message>
        <source>General</source>
        <translation>一般</translation>
    </message>
    <message>
        <source>Storage</source>
        <translation>儲存空間</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>帳號</translation>
    </message>
    <message>
        <source>Credits</source>
        <translation>點數</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>關閉</translation>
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
        <translation>最多 10 個直式片段</translation>
    </message>
    <message>
        <source>Kelvara scans your long video for the strongest moments and cuts them into ready-to-post 9:16 shorts.</source>
        <translation>Kelvara 會在你的長影片中找出最精彩的時刻，並剪成可直接發布的 9:16 短影片。</translation>
    </message>
    <message>
        <source>Taglines and captions baked in</source>
        <translation>內建標語與字幕</translation>
    </message>
    <message>
        <source>Every clip gets an attention-grabbing tagline and on-brand captions — no extra editing pass.</source>
        <translation>每個片段都配有吸睛的標語與符合品牌風格的字幕——無需額外剪輯。</translation>
    </message>
    <message>
        <source>TikTok, Reels &amp; Shorts ready</source>
        <translation>適用 TikTok、Reels 與 Shorts</translation>
    </message>
    <message>
        <source>Export in the right aspect ratio and format for every short-form platform.</source>
        <translation>依各短影音平台所需的畫面比例與格式匯出。</translation>
    </message>
    <message>
        <source>Import a video</source>
        <translation>匯入影片</translation>
    </message>
    <message>
        <source>Drag a long video into Kelvara, or pick one from your library to get started.</source>
        <translation>把長影片拖進 Kelvara，或從資料庫中選擇一部即可開始。</translation>
    </message>
    <message>
        <source>Hit Analyze</source>
        <translation>點按「Analyze」</translation>
    </message>
    <message>
        <source>When you run your first analysis you’ll sign in, and your %1 free credits kick in automatically.</source>
        <translation>首次分析時登入，你的 %1 點免費點數會自動生效。</translation>
    </message>
    <message>
        <source>Review and export</source>
        <translation>檢視並匯出</translation>
    </message>
    <message>
        <source>Tune the suggested clips, then export the ones you love. That’s the whole loop.</source>
        <translation>調整建議的片段，再匯出你喜歡的。就是這麼簡單。</translation>
    </message>
    <message>
        <source>Quality comes from the model. </source>
        <translation>品質來自模型。</translation>
    </message>
    <message>
        <source>Kelvara sends only the transcript text to a large language model that reads the whole video and picks the moments worth clipping.</source>
        <translation>Kelvara 只把逐字稿文字傳送給大型語言模型，由它讀完整部影片並挑出值得剪輯的時刻。</translation>
    </message>
    <message>
        <source>You’ll start with %1 free credits.</source>
        <translation>你將獲得 %1 點免費點數。</translation>
    </message>
</context>
<context>
    <name>SidebarView</name>
    <message>
        <source>New Import</source>
        <translation>新增匯入</translation>
    </message>
    <message>
        <source>LIBRARY</source>
        <translation>資料庫</translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>登入</translation>
    </message>
    <message>
        <source>Delete Video?</source>
        <translation>刪除影片？</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>刪除</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Couldn’t delete this video</source>
        <translation>無法刪除此影片</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>好</translation>
    </message>
    <message>
        <source>Already in library</source>
        <translation>已在資料庫中</translation>
    </message>
    <message>
        <source>This will permanently delete "%1" and all associated artifacts, candidates, and processing data.</source>
        <translation>這將永久刪除"%1"及其所有相關產物、候選片段和處理資料。</translation>
    </message>
</context>
<context>
    <name>SearchField</name>
    <message>
        <source>Filter library</source>
        <translation>篩選資料庫</translation>
    </message>
</context>
<context>
    <name>SidebarToggleButton</name>
    <message>
        <source>Toggle Sidebar</source>
        <translation>切換側邊欄</translation>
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
        <translation>變更樣式…</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>刪除</translation>
    </message>
</context>
</TS>
