<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>Shell</name>
    <message>
        <source>About Kelvara</source>
        <translation>Kelvara について</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>設定…</translation>
    </message>
    <message>
        <source>Import Video...</source>
        <translation>ビデオを読み込む...</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>書き出す…</translation>
    </message>
    <message>
        <source>File</source>
        <translation>ファイル</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>編集</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>ヘルプ</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>Follow System</source>
        <translation>システムに従う</translation>
    </message>
    <message>
        <source>Your clips are ready.</source>
        <translation>クリップの準備ができました。</translation>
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
        <translation>アカウントとクレジット</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>Credits</source>
        <translation>クレジット</translation>
    </message>
    <message>
        <source>+ Add</source>
        <translation>+ 追加</translation>
    </message>
    <message>
        <source>Buy credits</source>
        <translation>クレジットを購入</translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>サインイン</translation>
    </message>
</context>
<context>
    <name>AboutView</name>
    <message>
        <source>AI-powered short-form cuts from your long videos.</source>
        <translation>AI が長い動画からショート動画を作ります。</translation>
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
        <translation>ストレージ</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>アカウント</translation>
    </message>
    <message>
        <source>Credits</source>
        <translation>クレジット</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
</context>
<context>
    <name>OnboardingFlow</name>
    <message>
        <source>Back</source>
        <translation>戻る</translation>
    </message>
</context>
<context>
    <name>kelvara::OnboardingModel</name>
    <message>
        <source>Step %1 of %2</source>
        <translation>ステップ %1 / %2</translation>
    </message>
    <message>
        <source>Up to 10 vertical clips</source>
        <translation>最大10本の縦型クリップ</translation>
    </message>
    <message>
        <source>Kelvara scans your long video for the strongest moments and cuts them into ready-to-post 9:16 shorts.</source>
        <translation>Kelvara が長い動画から最も印象的な場面を見つけ、そのまま投稿できる 9:16 のショート動画に切り出します。</translation>
    </message>
    <message>
        <source>Taglines and captions baked in</source>
        <translation>キャッチコピーと字幕付き</translation>
    </message>
    <message>
        <source>Every clip gets an attention-grabbing tagline and on-brand captions — no extra editing pass.</source>
        <translation>どのクリップにも目を引くキャッチコピーとブランドに合った字幕が付き、追加の編集は要りません。</translation>
    </message>
    <message>
        <source>TikTok, Reels &amp; Shorts ready</source>
        <translation>TikTok・Reels・Shorts にそのまま対応</translation>
    </message>
    <message>
        <source>Export in the right aspect ratio and format for every short-form platform.</source>
        <translation>各ショート動画プラットフォームに合ったアスペクト比と形式で書き出せます。</translation>
    </message>
    <message>
        <source>Import a video</source>
        <translation>動画を読み込む</translation>
    </message>
    <message>
        <source>Drag a long video into Kelvara, or pick one from your library to get started.</source>
        <translation>長い動画を Kelvara にドラッグするか、ライブラリから選んで始めましょう。</translation>
    </message>
    <message>
        <source>Hit Analyze</source>
        <translation>「Analyze」を押す</translation>
    </message>
    <message>
        <source>When you run your first analysis you’ll sign in, and your %1 free credits kick in automatically.</source>
        <translation>初めて分析するときにサインインすると、無料の %1 クレジットが自動的に使えるようになります。</translation>
    </message>
    <message>
        <source>Review and export</source>
        <translation>確認して書き出す</translation>
    </message>
    <message>
        <source>Tune the suggested clips, then export the ones you love. That’s the whole loop.</source>
        <translation>提案されたクリップを調整して、気に入ったものを書き出すだけです。</translation>
    </message>
    <message>
        <source>Quality comes from the model. </source>
        <translation>品質はモデルから生まれます。</translation>
    </message>
    <message>
        <source>Kelvara sends only the transcript text to a large language model that reads the whole video and picks the moments worth clipping.</source>
        <translation>Kelvara が大規模言語モデルに送るのは書き起こしのテキストだけ。モデルが動画全体を読み、切り出す価値のある場面を選びます。</translation>
    </message>
    <message>
        <source>You’ll start with %1 free credits.</source>
        <translation>最初に無料の %1 クレジットが付きます。</translation>
    </message>
</context>
<context>
    <name>SidebarView</name>
    <message>
        <source>New Import</source>
        <translation>新規インポート</translation>
    </message>
    <message>
        <source>LIBRARY</source>
        <translation>ライブラリ</translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>サインイン</translation>
    </message>
    <message>
        <source>Delete Video?</source>
        <translation>ビデオを削除しますか？</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Couldn’t delete this video</source>
        <translation>このビデオを削除できませんでした</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Already in library</source>
        <translation>すでにライブラリにあります</translation>
    </message>
    <message>
        <source>This will permanently delete "%1" and all associated artifacts, candidates, and processing data.</source>
        <translation>"%1" と、関連するすべての生成物、候補、処理データが完全に削除されます。</translation>
    </message>
</context>
<context>
    <name>SearchField</name>
    <message>
        <source>Filter library</source>
        <translation>ライブラリを絞り込む</translation>
    </message>
</context>
<context>
    <name>SidebarToggleButton</name>
    <message>
        <source>Toggle Sidebar</source>
        <translation>サイドバーの表示を切り替え</translation>
    </message>
</context>
<context>
    <name>SidebarMenu</name>
    <message>
        <source>Re-analyze…</source>
        <translation>再分析…</translation>
    </message>
    <message>
        <source>Restyle…</source>
        <translation>スタイルを変更…</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
</context>
</TS>
